#include "service/FTPServerUnit.h"

#include "service/ListingHandler.h"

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

TFTPServer::TFTPServer() : FSettings(std::make_shared<const TFTPServerSettings>()) {
  FServer.Bindings().push_back({"", FServer.DefaultPort, platform::TIPVersion::IPv4});
  FUserManager.AddAccount({});
  FLogManager.LogTime = false;
  FLogManager.ReplaceCRLF = false;
  FLogManager.OnLogString = [this](const std::string& AText) {
    if (OnLog) OnLog(*this, AText);
  };
  FServer.UserAccounts = &FUserManager;
  FServer.Compressor = &FCompressor;
  BindEngineEvents();
}

TFTPServer::~TFTPServer() { StopServer(); }

bool TFTPServer::StartServer() {
  // Turning every read and write of a session into text took nearly a third of the instructions
  // this process spends on the download of a small file; with nobody to read the lines none are made.
  FServer.Intercept = OnLog ? &FLogManager : nullptr;
  try {
    FServer.SetActive(true);
  } catch (const ftp::EIdException& e) {
    // The engine's text gives the cause; the user also needs the port, the cause of a refusal often
    // being the port itself (one below 1024 without the privilege to bind it, or one in use).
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
  auto next = std::make_shared<const TFTPServerSettings>(std::move(ASettings));
  std::lock_guard lock(FSettingsLock);
  FSettings = std::move(next);
}

void TFTPServer::UpdateSettings(const std::function<void(TFTPServerSettings&)>& AChange) {
  std::lock_guard lock(FSettingsLock);
  auto next = std::make_shared<TFTPServerSettings>(*FSettings);
  AChange(*next);
  FSettings = std::move(next);
}

void TFTPServer::SetAliases(std::vector<TFTPDirectoryAlias> AAliases) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.Aliases = std::move(AAliases); });
}

void TFTPServer::SetGreetingMessage(std::string AText) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.GreetingMessage = std::move(AText); });
}

std::string TFTPServer::SetTls(int AMode, const std::string& ACertFile, const std::string& AKeyFile,
                               bool AClearAnonymous, bool AAllowFreshDataSessions, const std::string& AFolder) {
  if (AMode != 1 && AMode != 2) {
    FServer.SetTLS({});
    std::lock_guard lock(FTlsLock);
    FTlsFingerprint.clear();
    return {};
  }
  const platform::TTlsFiles files = platform::ResolveTlsFiles(ACertFile, AKeyFile, AFolder);
  auto context = platform::TTlsContext::FromFiles(files.CertFile, files.KeyFile);
  FServer.SetTLS(
      {AMode == 2 ? ftp::utUseRequireTLS : ftp::utUseExplicitTLS, context, AClearAnonymous, AAllowFreshDataSessions});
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

void TFTPServer::SetPort(uint16_t AValue) {
  for (auto& binding : FServer.Bindings()) binding.Port = AValue;
}

void TFTPServer::SetNetworkOptions(const TNetworkOptions& AValue) {
  UpdateSettings([&](TFTPServerSettings& ASettings) { ASettings.Network = AValue; });
  FServer.PASVRandomPorts = AValue.PassiveRange();
  // The registry of open files is the process's: the setting holds for every server in it.
  platform::TOpenFiles::Instance().SetSharedReads(AValue.SharedReads);
  FServer.IdleTimeout = std::clamp(AValue.IdleTimeout, 0, MaxTimeoutSeconds);
  FServer.LoginTimeout = std::clamp(AValue.LoginTimeout, 0, MaxTimeoutSeconds);
  FServer.MaxConnectionsPerAddress = std::max(AValue.MaxPerAddress, 0);
  const bool ban = AValue.BanAfter > 0 && AValue.BanMinutes > 0;
  FServer.LoginBan.Minutes = ban ? AValue.BanMinutes : 0;
  FServer.LoginBan.Threshold = ban ? AValue.BanAfter : 0;
  // The IPv6 listener shares the IPv4 one's port; it is added or dropped for the next start.
  auto& bindings = FServer.Bindings();
  bindings.resize(1);
  if (AValue.IPv6) bindings.push_back({"", bindings.front().Port, platform::TIPVersion::IPv6});
}

void TFTPServer::SetUserName(const std::string& AValue) {
  auto account = FUserManager.Account(0);
  account.UserName = AValue;
  FUserManager.SetAccount(0, account);
}

void TFTPServer::SetPassWord(const std::string& AValue) {
  auto account = FUserManager.Account(0);
  account.Password = AValue;
  FUserManager.SetAccount(0, account);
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
