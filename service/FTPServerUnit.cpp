#include "service/FTPServerUnit.h"

#include "service/ListingHandler.h"

#include "platform/Files.h"
#include "platform/HostNames.h"
#include "platform/OpenFiles.h"

#include <algorithm>

namespace kobix::service {

namespace {

// Passive listeners may take any port from 20 up; the server's first one gets the highest free port,
// the ones after it the free ports below in turn.
constexpr uint16_t PassivePortLow = 20;
constexpr uint16_t PassivePortHigh = 65535;
// Time-outs are waited in milliseconds of an int: longer ones are cut to about eleven days.
constexpr int MaxTimeoutSeconds = 1000000;

}  // namespace

TFTPServer::TFTPServer() {
  TFTPServerSettings settings;
  settings.Port = FServer.DefaultPort;
  FSettings = std::make_shared<const TFTPServerSettings>(std::move(settings));
  FServer.Bindings().push_back({"", FServer.DefaultPort, platform::TIPVersion::IPv4});
  FUserManager.AddAccount({});
  FLogManager.LogTime = false;
  FLogManager.ReplaceCRLF = false;
  FLogManager.OnLogString = [this](const std::string& AText) {
    if (OnLog) OnLog(*this, AText);
  };
  FServer.UserAccounts = &FUserManager;
  FServer.Intercept = &FLogManager;
  FServer.Compressor = &FCompressor;
  BindEngineEvents();
}

TFTPServer::~TFTPServer() { StopServer(); }

bool TFTPServer::StartServer() {
  try {
    FServer.SetActive(true);
  } catch (const ftp::EListenError& e) {
    // The engine's text gives the cause; the user also needs the port, the cause of a refusal often
    // being the port itself (one below 1024 without the privilege to bind it, or one in use).
    throw ftp::EListenError(e.Failure(), "Port " + std::to_string(Port()) + ": " + e.what());
  } catch (const ftp::EIdException& e) {
    throw ftp::EIdException("Port " + std::to_string(Port()) + ": " + e.what());
  }
  return FServer.Active();
}

void TFTPServer::StopServer() { FServer.SetActive(false); }

bool TFTPServer::FindContextByPeerPort(uint16_t APort, const std::function<void(ftp::TIdFTPServerContext&)>& AVisit) {
  bool found = false;
  FServer.WithContexts([&](const std::vector<ftp::TIdContext*>& AContexts) {
    for (ftp::TIdContext* context : AContexts) {
      if (context->Connection().PeerAddress().Port != APort) continue;
      AVisit(static_cast<ftp::TIdFTPServerContext&>(*context));
      found = true;
      return;
    }
  });
  return found;
}

std::shared_ptr<const TFTPServerSettings> TFTPServer::Settings() const {
  std::lock_guard lock(FSettingsLock);
  return FSettings;
}

void TFTPServer::SetSettings(TFTPServerSettings ASettings) {
  std::lock_guard updating(FUpdateLock);
  Publish(std::make_shared<const TFTPServerSettings>(std::move(ASettings)), true);
}

void TFTPServer::UpdateSettings(const std::function<void(TFTPServerSettings&)>& AChange, bool ANetworkChanged) {
  std::lock_guard updating(FUpdateLock);
  auto next = std::make_shared<TFTPServerSettings>(*Settings());
  AChange(*next);
  Publish(std::move(next), ANetworkChanged);
}

// Called under FUpdateLock. The engine reads some switches itself (the account, anonymous logins,
// the limits, the time-outs, the ban, the passive port choice, the listening ports): it gets its
// copies of them from the same value, before that value is swapped in.
void TFTPServer::Publish(std::shared_ptr<const TFTPServerSettings> ASettings, bool ANetworkChanged) {
  const TFTPServerSettings& settings = *ASettings;
  FServer.AllowAnonymousLogin = settings.AllowAnonymous;
  FServer.MaxConnections = settings.MaxConnections;
  auto account = FUserManager.Account(0);
  if (account.UserName != settings.UserName || account.Password != settings.PassWord) {
    account.UserName = settings.UserName;
    account.Password = settings.PassWord;
    FUserManager.SetAccount(0, account);  // one change: a login never sees one without the other
  }
  const TNetworkOptions& network = settings.Network;
  FServer.PASVRandomPorts = network.PassiveRange();
  // The registry of open files is the process's: the setting holds for every server in it, and is
  // set only when the network options are given, not with every other setting.
  if (ANetworkChanged) platform::TOpenFiles::Instance().SetSharedReads(network.SharedReads);
  FServer.IdleTimeout = std::clamp(network.IdleTimeout, 0, MaxTimeoutSeconds);
  FServer.LoginTimeout = std::clamp(network.LoginTimeout, 0, MaxTimeoutSeconds);
  FServer.StallTimeout = std::clamp(network.StallTimeout, 0, MaxTimeoutSeconds);
  FServer.MaxConnectionReplyCode = network.UserLimitReplyCode == 300 ? 300 : 421;
  FServer.ListenQueue = std::max(network.ListenBacklog, 0);
  FServer.MaxConnectionsPerAddress = std::max(network.MaxPerAddress, 0);
  const bool ban = network.BanAfter > 0 && network.BanMinutes > 0;
  FServer.LoginBan.Minutes = ban ? network.BanMinutes : 0;
  FServer.LoginBan.Threshold = ban ? network.BanAfter : 0;
  // The listening ports, taken at the next start; the IPv6 listener shares the IPv4 one's port.
  auto& bindings = FServer.Bindings();
  bindings.resize(1);
  bindings.front().Port = settings.Port;
  if (network.IPv6) bindings.push_back({"", settings.Port, platform::TIPVersion::IPv6});
  std::lock_guard lock(FSettingsLock);
  FSettings = std::move(ASettings);
}

void TFTPServer::SetAliases(std::vector<TFTPDirectoryAlias> AAliases) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.Aliases = std::move(AAliases); });
}

void TFTPServer::SetGreetingMessage(std::string AText) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.GreetingMessage = std::move(AText); });
}

std::string TFTPServer::SetTls(int AMode, const std::string& ACertFile, const std::string& AKeyFile,
                               bool AClearAnonymous, bool AAllowFreshDataSessions, const std::string& AFolder,
                               bool AStrictDataSessions) {
  if (AMode != 1 && AMode != 2) {
    FServer.SetTLS({});
    std::lock_guard lock(FTlsLock);
    FTlsFingerprint.clear();
    return {};
  }
  const platform::TTlsFiles files = platform::ResolveTlsFiles(ACertFile, AKeyFile, AFolder);
  auto context = platform::TTlsContext::FromFiles(files.CertFile, files.KeyFile);
  FServer.SetTLS({AMode == 2 ? ftp::utUseRequireTLS : ftp::utUseExplicitTLS, context, AClearAnonymous,
                  AAllowFreshDataSessions, AStrictDataSessions});
  std::lock_guard lock(FTlsLock);
  FTlsFingerprint = context->Fingerprint();
  return FTlsFingerprint;
}

std::string TFTPServer::TlsFingerprint() const {
  std::lock_guard lock(FTlsLock);
  return FTlsFingerprint;
}

void TFTPServer::SetReadOnly(bool AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.ReadOnly = AValue; });
}

void TFTPServer::SetShowHiddenFiles(bool AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.ShowHiddenFiles = AValue; });
}

void TFTPServer::SetShowSystemFiles(bool AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.ShowSystemFiles = AValue; });
}

void TFTPServer::SetRecursiveDelete(bool AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.RecursiveDelete = AValue; });
}

void TFTPServer::SetOutsideLinkDetails(bool AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.OutsideLinkDetails = AValue; });
}

void TFTPServer::SetPort(uint16_t AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.Port = AValue; });
}

void TFTPServer::SetNetworkOptions(const TNetworkOptions& AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.Network = AValue; }, true);
}

void TFTPServer::SetAllowAnonymous(bool AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.AllowAnonymous = AValue; });
}

void TFTPServer::SetMaxConnections(int AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.MaxConnections = AValue; });
}

void TFTPServer::SetUserName(const std::string& AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.UserName = AValue; });
}

void TFTPServer::SetPassWord(const std::string& AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.PassWord = AValue; });
}

void TFTPServer::BindEngineEvents() {
  FServer.OnGreeting = [this](ftp::TIdFTPServerContext&, ftp::TIdReply& AGreeting) {
    AGreeting.SetText(Settings()->GreetingMessage);
  };
  FServer.OnConnect = [this](ftp::TIdContext& AContext) {
    ResolvePassiveAddress(static_cast<ftp::TIdFTPServerContext&>(AContext));
    if (OnConnect) OnConnect(*this, static_cast<ftp::TIdFTPServerContext&>(AContext));
  };
  FServer.OnDisconnect = [this](ftp::TIdContext& AContext) {
    if (OnDisconnect) OnDisconnect(*this, static_cast<ftp::TIdFTPServerContext&>(AContext));
  };
  FServer.OnAfterUserLogin = [this](ftp::TIdFTPServerContext& AContext) {
    if (OnLogin) OnLogin(*this, AContext);
  };
  // Errors on connection threads and on the listener are swallowed, not logged.
  FServer.OnException = [](ftp::TIdContext&, const std::exception&) {};
  FServer.OnListenException = [](const std::exception&) {};
  FServer.OnStat = [](ftp::TIdFTPServerContext&, std::vector<std::string>&) {};
  BindFileEvents();
  FServer.OnPASVBeforeBind = [this](ftp::TIdFTPServerContext&, std::string&, uint16_t& VPortMin, uint16_t& VPortMax,
                                    platform::TIPVersion) {
    const TNetworkOptions network = Settings()->Network;  // a copy: the settings may be replaced meanwhile
    VPortMin = network.PassiveRange() ? network.PassivePortMin : PassivePortLow;
    VPortMax = network.PassiveRange() ? network.PassivePortMax : PassivePortHigh;
  };
  FServer.OnPASVReply = [](ftp::TIdFTPServerContext& AContext, std::string& VIP, uint16_t&,
                           platform::TIPVersion AVersion) {
    if (AVersion == platform::TIPVersion::IPv4 && !AContext.FPASVAnnouncedIP.empty()) VIP = AContext.FPASVAnnouncedIP;
  };
  FServer.OnAddressBanned = [this](const std::string& AIP, int AFailures, int AMinutes) {
    if (OnStatus)
      OnStatus(*this, 0,
               "Address " + AIP + " is refused for " + std::to_string(AMinutes) + " minutes after " +
                   std::to_string(AFailures) + " failed logins.");
  };
  FServer.OnConnectionRefused = [this](const std::string& AIP, ftp::TIdConnectRefusal AReason, int AHeldBack) {
    if (OnStatus) OnStatus(*this, 0, RefusalNote(AIP, AReason, AHeldBack));
  };
}

// One line for the log about refused connections from one address.
std::string TFTPServer::RefusalNote(const std::string& AIP, ftp::TIdConnectRefusal AReason, int AHeldBack) const {
  std::string text = "Refused a connection from " + AIP + ": ";
  switch (AReason) {
    case ftp::TIdConnectRefusal::UserLimit:
      text += "the limit of " + std::to_string(FServer.MaxConnections.load()) + " users is reached.";
      break;
    case ftp::TIdConnectRefusal::AddressLimit:
      text += "the limit of " + std::to_string(FServer.MaxConnectionsPerAddress.load()) +
              " connections from one address is reached.";
      break;
    case ftp::TIdConnectRefusal::Banned: text += "the address is banned after failed logins."; break;
  }
  if (AHeldBack > 0) text += " " + std::to_string(AHeldBack) + " more refused since the last note.";
  return text;
}

// The address a session's passive replies announce, looked up once when it starts: none (the
// local one) without a configured address, for clients on this side of the router when they keep
// the local one, and when the name does not resolve.
void TFTPServer::ResolvePassiveAddress(ftp::TIdFTPServerContext& AContext) {
  const TNetworkOptions network = Settings()->Network;
  if (network.PassiveAddress.empty()) return;
  const auto& peer = AContext.Connection().PeerAddress();
  if (peer.Version != platform::TIPVersion::IPv4) return;
  if (network.PassiveLocalForLAN && platform::IsLocalNetworkAddress(peer.IP)) return;
  AContext.FPASVAnnouncedIP = platform::ResolveIPv4(network.PassiveAddress).value_or("");
}

// Every file event works on one snapshot of the settings, taken when the command arrives.
void TFTPServer::BindFileEvents() {
  using ftp::TIdFTPServerContext;
  FServer.OnChangeDirectory = [this](TIdFTPServerContext&, std::string& VDirectory) {
    ChangeDirectory(*Settings(), VDirectory);
  };
  FServer.OnListDirectory = [this](TIdFTPServerContext&, const std::string& APath, ftp::TIdFTPListOutput& AListing,
                                   const std::string& ACmd,
                                   const std::string&) { ListDirectory(*Settings(), APath, AListing, ACmd); };
  FServer.OnRetrieveFile = [this](TIdFTPServerContext&, const std::string& AFileName,
                                  ftp::TIdFTPServer::TStreamPtr& VStream) {
    VStream = RetrieveFile(*Settings(), AFileName);
  };
  FServer.OnStoreFile = [this](TIdFTPServerContext&, const std::string& AFileName, bool AAppend, bool AResume,
                               ftp::TIdFTPServer::TStreamPtr& VStream) {
    VStream = StoreFile(*Settings(), AFileName, AAppend, AResume);
  };
  FServer.OnDeleteFile = [this](TIdFTPServerContext&, const std::string& APathName) {
    DeleteFile(*Settings(), APathName);
  };
  FServer.OnRenameFile = [this](TIdFTPServerContext&, const std::string& AFrom, const std::string& ATo) {
    RenameFile(*Settings(), AFrom, ATo);
  };
  FServer.OnMakeDirectory = [this](TIdFTPServerContext&, std::string& VDirectory) {
    MakeDirectory(*Settings(), VDirectory);
  };
  FServer.OnRemoveDirectory = [this](TIdFTPServerContext&, std::string& VDirectory) {
    RemoveDirectory(*Settings(), VDirectory);
  };
  FServer.OnGetFileSize = [this](TIdFTPServerContext&, const std::string& AFileName, int64_t& VFileSize) {
    VFileSize = GetFileSize(*Settings(), AFileName);
  };
  FServer.OnGetFileDate = [this](TIdFTPServerContext&, const std::string& AFileName, platform::TDateTime& VFileDate) {
    VFileDate = GetFileDate(*Settings(), AFileName);
  };
  FServer.OnFileExistCheck = [this](TIdFTPServerContext&, const std::string& APathName, bool& VExist) {
    VExist = FileExistCheck(*Settings(), APathName);
  };
  // Bound only where a creation time can be set: unbound, the engine neither offers MFCT and the
  // Create fact of MFF nor half-applies an MFF that names it.
  if (platform::CanSetCreationTime())
    FServer.OnSetCreationTime = [this](TIdFTPServerContext&, const std::string& AFileName,
                                       platform::TDateTime& AFileTime) {
      SetCreationTime(*Settings(), AFileName, AFileTime);
    };
  FServer.OnSetModifiedTime = [this](TIdFTPServerContext&, const std::string& AFileName,
                                     platform::TDateTime& AFileTime) {
    SetModifiedTime(*Settings(), AFileName, AFileTime);
  };
}

}  // namespace kobix::service
