/*
 * Builds, resets and tears down one FTP session's state. The data channel is swapped and stopped
 * under FDataChannelLock, so that the engine's stop and the session thread do not race on it.
 */
#include "ftp/server/FTPContext.h"

#include "ftp/data/DataChannel.h"
#include "ftp/server/FTPServer.h"

namespace kobix::ftp {

TIdFTPServerContext::TIdFTPServerContext(TIdFTPServer& AServer, platform::TSocket ASocket)
    : TIdContext(AServer, std::move(ASocket)), FServer(&AServer), FUserSecurity(AServer.FTPSecurityOptions) {}

TIdFTPServerContext::~TIdFTPServerContext() { DropDataChannel(); }

void TIdFTPServerContext::ReInitialize() {
  FUserType = utNone;
  FAuthenticated = false;
  FALLOSize = 0;
  FCurrentDir = "/";
  FHomeDir.clear();
  FHost.clear();
  FUsername.clear();
  FPassword.clear();
  FRNFR.clear();
  FRESTPos = 0;
  FNLSTUtf8 = true;
  FDataType = ftASCII;
  FDataPort = 0;
  FDataStruct = dsFile;
  FPASV = false;
  FEPSVAll = false;
  FDataProtection = ftpdpsClear;
  FDataPBSZCalled = false;
  FDataProtBufSize = 0;
  // Restarting the login clock gives a session after REIN a full login time-out again.
  FLoginWaitSince = std::chrono::steady_clock::now();
}

void TIdFTPServerContext::SetDataChannel(std::unique_ptr<TIdDataChannel> AChannel) {
  // This runs before the lock is taken, because DropDataChannel locks FDataChannelLock itself and
  // std::mutex is not recursive.
  DropDataChannel();
  std::lock_guard lock(FDataChannelLock);
  FDataChannel = std::move(AChannel);
}

void TIdFTPServerContext::DropDataChannel() {
  std::unique_ptr<TIdDataChannel> channel;
  {
    std::lock_guard lock(FDataChannelLock);
    channel = std::move(FDataChannel);
  }
  // Stop runs after the lock is released, so StopDataChannel on the engine's thread is not held up
  // behind it.
  if (channel && !channel->Stopped()) channel->Stop();
}

void TIdFTPServerContext::StopDataChannel() {
  std::lock_guard lock(FDataChannelLock);
  if (FDataChannel && !FDataChannel->Stopped()) FDataChannel->Stop();
}

}  // namespace kobix::ftp
