#include "host/ServerHost.h"

#include "host/Announcement.h"
#include "host/ApplyToServer.h"
#include "host/TransferLog.h"
#include "log/TraceParser.h"
#include "platform/AppendFile.h"

#include <exception>

namespace kobix::host {

namespace {

uint16_t PeerPort(ftp::TIdFTPServerContext& AContext) { return AContext.Connection().PeerAddress().Port; }

}  // namespace

TServerHost::TServerHost() {
  FServer.OnConnect = [this](service::TFTPServer&, ftp::TIdFTPServerContext& AContext) { SessionConnected(AContext); };
  FServer.OnLogin = [this](service::TFTPServer&, ftp::TIdFTPServerContext& AContext) { SessionLoggedIn(AContext); };
  FServer.OnDisconnect = [this](service::TFTPServer&, ftp::TIdFTPServerContext& AContext) {
    SessionDisconnected(AContext);
  };
  FServer.OnTransferBegin = [this](service::TFTPServer&, ftp::TIdFTPServerContext& AContext,
                                   const std::shared_ptr<ftp::TIdTransferProgress>& AProgress) {
    TransferBegun(AContext, AProgress);
  };
  FServer.OnTransferEnd = [this](service::TFTPServer&, ftp::TIdFTPServerContext& AContext,
                                 const std::shared_ptr<ftp::TIdTransferProgress>& AProgress) {
    TransferEnded(AContext, *AProgress);
  };
  // Status texts are kept whole, with no client, even one that looks like a trace line.
  FServer.OnStatus = [this](service::TFTPServer&, int, const std::string& AText) {
    AddLogEntry(0, 0, AText);
    if (OnStatus) OnStatus(AText);
  };
}

TServerHost::~TServerHost() {
  // The monitor waits for a call of its own that is running, so none reaches the host afterwards.
  if (FMonitor) FMonitor->SetOnAddressesChanged({});
  // The announcer's thread ends here; stopping joins every connection thread: nothing calls back
  // afterwards.
  FAnnouncer.reset();
  try {
    FServer.StopServer();
  } catch (const std::exception&) {
  }
}

void TServerHost::ApplySettings(const settings::TPreference& APreference) {
  // First, as what follows may raise after most of the record is applied.
  FollowAnnouncement(APreference);
  {
    const std::lock_guard lock(FTransferLogLock);
    if (FTransferLogFile != APreference.FTransferLog) FTransferLogFailing = false;
    FTransferLogFile = APreference.FTransferLog;
  }
  // TLS stays off unless the settings turn it on; a certificate that cannot be used stops here,
  // with the reason raised to the caller. Everything else is applied by then, and shown.
  try {
    ApplyToServer(APreference, FServer);
  } catch (...) {
    TellConnectInfo();
    throw;
  }
  TellConnectInfo();
  if (const std::string fingerprint = FServer.TlsFingerprint(); !fingerprint.empty())
    AddLogEntry(0, 0, "TLS certificate SHA-256 fingerprint " + fingerprint);
}

bool TServerHost::Start(const settings::TPreference& APreference) {
  AddLogEntry(0, 0, "Starting KOBIX server.");
  // A stored port that is no TCP port fails the start like a busy port.
  ApplySettings(APreference);
  // The service traces the sessions of a start only while its trace is bound.
  if (TraceSessions)
    FServer.OnLog = [this](service::TFTPServer&, const std::string& AText) { TraceLine(AText); };
  else
    FServer.OnLog = nullptr;
  // A port that cannot be bound raises out of here: the next line is then not written.
  if (!FServer.StartServer()) {
    AddLogEntry(0, 0, "Starting Server failed.(Choose another port)");
    return false;
  }
  {
    const std::lock_guard lock(FAddressLock);
    FStartedPort = FServer.Port();
    FStartedIPv6 = FServer.NetworkOptions().IPv6;
  }
  AddLogEntry(0, 0, "Server started successfully.");
  FollowAnnouncement(APreference);
  Tell(THostState::hsListening);
  TellConnectInfo();
  return true;
}

void TServerHost::Stop() {
  if (!FServer.Active()) return;
  AddLogEntry(0, 0, "Stopping KOBIX server.");
  if (FAnnouncer) FAnnouncer->Withdraw();
  Tell(THostState::hsStopping);
  FServer.StopServer();
  Tell(THostState::hsStopped);
  TellConnectInfo();
}

TConnectInfo TServerHost::ConnectInfo() const {
  const std::shared_ptr<const service::TFTPServerSettings> settings = FServer.Settings();
  TConnectInfo info;
  info.Listening = FServer.Active();
  info.Port = info.Listening ? FServer.BoundPort() : settings->Port;
  info.UserName = settings->UserName;
  info.AllowAnonymous = settings->AllowAnonymous;
  const std::lock_guard lock(FAddressLock);
  const bool ipv6 = info.Listening ? FStartedIPv6 : settings->Network.IPv6;
  info.Addresses = ConnectAddresses(FIPv4, FIPv6, ipv6, info.Port);
  return info;
}

void TServerHost::SetLocalAddresses(std::vector<std::string> AIPv4, std::vector<std::string> AIPv6) {
  {
    const std::lock_guard lock(FAddressLock);
    FIPv4 = std::move(AIPv4);
    FIPv6 = std::move(AIPv6);
  }
  TellConnectInfo();
}

void TServerHost::FollowAddresses(settings::TIdIPAddrMon& AMonitor) {
  FMonitor = &AMonitor;
  AMonitor.SetOnAddressesChanged(
      [this, &AMonitor] { SetLocalAddresses(AMonitor.IPAddresses(), AMonitor.IPv6Addresses()); });
  SetLocalAddresses(AMonitor.IPAddresses(), AMonitor.IPv6Addresses());
}

TPendingRestart TServerHost::PendingRestart() const {
  TPendingRestart pending;
  if (!FServer.Active()) return pending;
  const std::shared_ptr<const service::TFTPServerSettings> settings = FServer.Settings();
  pending.ListeningPort = FServer.BoundPort();
  pending.NextPort = settings->Port;
  pending.NextIPv6 = settings->Network.IPv6;
  const std::lock_guard lock(FAddressLock);
  pending.Port = pending.NextPort != FStartedPort;
  pending.IPv6 = pending.NextIPv6 != FStartedIPv6;
  return pending;
}

void TServerHost::TellConnectInfo() {
  TConnectInfo info = ConnectInfo();
  {
    const std::lock_guard lock(FToldLock);
    if (info == FTold) return;
    FTold = std::move(info);
  }
  if (OnConnectInfoChanged) OnConnectInfoChanged();
}

void TServerHost::AddLogEntry(log::TIPAddress AIP, uint16_t APort, const std::string& AText) {
  const log::TServerLogLock lock(FLogs);
  const log::TLogItemRef item = FLogs.AddLog(std::move(AIP), APort, AText);
  if (OnLogEntry) OnLogEntry(item);
}

// On the connection's thread: the entry is there before the greeting, so every trace line of the
// connection finds its address, also while the program's own thread is busy, and it goes once the
// session has ended.
void TServerHost::SessionConnected(ftp::TIdFTPServerContext& AContext) {
  const uint16_t port = PeerPort(AContext);
  FPeerMap.Set(port, log::ParseIPAddress(AContext.Connection().PeerAddress().IP).value_or(log::TIPAddress()));
  Tell(TSessionChange::scConnected, port);
}

// On the session's own thread, the one thread that may read its record.
void TServerHost::SessionLoggedIn(ftp::TIdFTPServerContext& AContext) {
  const uint16_t port = PeerPort(AContext);
  FPeerMap.SetUserName(port, AContext.FUsername);
  Tell(TSessionChange::scLoggedIn, port);
}

void TServerHost::SessionDisconnected(ftp::TIdFTPServerContext& AContext) {
  const uint16_t port = PeerPort(AContext);
  FPeerMap.Remove(port);
  Tell(TSessionChange::scDisconnected, port);
}

void TServerHost::TraceLine(const std::string& AText) {
  if (OnTrace) OnTrace(AText);
  const auto entry = log::ParseTraceLine(AText, [this](uint16_t APort) { return FPeerMap.Find(APort); });
  if (entry) AddLogEntry(entry->IP, entry->Port, entry->Text);
}

// On the session's thread, once per transfer.
void TServerHost::TransferBegun(ftp::TIdFTPServerContext& AContext,
                                const std::shared_ptr<ftp::TIdTransferProgress>& AProgress) {
  FTransfers.Begin(PeerPort(AContext), AContext.FUsername, AProgress);
}

void TServerHost::TransferEnded(ftp::TIdFTPServerContext& AContext, const ftp::TIdTransferProgress& AProgress) {
  TFinishedTransfer transfer;
  transfer.Port = PeerPort(AContext);
  FTransfers.End(transfer.Port);
  transfer.IP = log::ParseIPAddress(AContext.Connection().PeerAddress().IP).value_or(log::TIPAddress());
  transfer.UserName = AContext.FUsername;
  transfer.Anonymous = AContext.FUserType == ftp::utAnonymousUser;
  transfer.Path = AProgress.Path;
  transfer.Upload = AProgress.Upload;
  transfer.Binary = AProgress.Binary;
  transfer.Compressed = AProgress.Compressed;
  transfer.Bytes = AProgress.Done.load(std::memory_order_relaxed);
  transfer.Seconds = std::chrono::duration<double>(AProgress.Ended - AProgress.Started).count();
  transfer.Completed = AProgress.Completed;
  WriteTransferLog(transfer);
  if (OnTransferEnded) OnTransferEnded(transfer);
}

// A log that cannot be written never stops a transfer: the failure is one line of the activity
// log, and one more only after a line could be written again.
void TServerHost::WriteTransferLog(const TFinishedTransfer& ATransfer) {
  std::string failure;
  {
    const std::lock_guard lock(FTransferLogLock);
    if (FTransferLogFile.empty()) return;
    try {
      platform::AppendToFile(FTransferLogFile, XferlogLine(ATransfer, platform::NowLocal()));
      FTransferLogFailing = false;
      return;
    } catch (const std::exception& e) {
      if (FTransferLogFailing) return;
      FTransferLogFailing = true;
      failure = "Transfer log " + FTransferLogFile + " cannot be written (" + e.what() + ").";
    }
  }
  AddLogEntry(0, 0, failure);
  if (OnStatus) OnStatus(failure);
}

// With Announce off no announcer exists: nothing connects to Avahi. With it on, the announcer is
// made once and kept while the setting stays on, so that a stop and a start reuse its connection;
// it announces what the running server offers, and nothing while the server is stopped. Announcing
// never stops the server: an announcer that cannot even start is one line of the log.
void TServerHost::FollowAnnouncement(const settings::TPreference& APreference) {
  if (!APreference.FAnnounce) {
    FAnnouncer.reset();
    return;
  }
  try {
    if (!FAnnouncer)
      FAnnouncer = std::make_unique<platform::TDnsSdAnnouncer>(
          AnnouncedName, [this](const std::string& AText) { ReportAnnouncement(AText); });
  } catch (const std::exception& e) {
    ReportAnnouncement(std::string("DNS-SD: the server cannot be announced (") + e.what() + ").");
    return;
  }
  if (FServer.Active())
    FAnnouncer->Announce({AnnouncedType, FServer.BoundPort(), AnnouncedTxt(APreference)});
  else
    FAnnouncer->Withdraw();
}

void TServerHost::ReportAnnouncement(const std::string& AText) {
  AddLogEntry(0, 0, AText);
  if (OnStatus) OnStatus(AText);
}

void TServerHost::Tell(TSessionChange AChange, uint16_t APort) const {
  if (OnSessionChanged) OnSessionChanged(AChange, APort);
}

void TServerHost::Tell(THostState AState) const {
  if (OnStateChanged) OnStateChanged(AState);
}

}  // namespace kobix::host
