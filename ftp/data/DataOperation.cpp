#include "ftp/data/DataChannel.h"
#include "ftp/data/DataTransfer.h"

#include "ftp/server/Errors.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/ReplyTexts.h"

namespace kobix::ftp {

namespace {

// Moves the operation's payload over the open data connection.
void Transfer(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue) {
  if (AChannel.FStream) {
    if (AChannel.FFtpOperation == ftpStor)
      ReceiveStream(AContext, AChannel, AQueue);
    else
      SendStream(AContext, AChannel, AQueue);
  } else if (AChannel.FHasLines && AChannel.FFtpOperation == ftpRetr) {
    SendLines(AContext, AChannel, AQueue);
  }
}

// An upload whose data connection never opened leaves its file as it found it: an extension for an
// announced size is taken back.
void UndoExtension(TIdDataChannel& AChannel) {
  if (!AChannel.FStream || AChannel.FSizeBeforeExtension < 0) return;
  try {
    AChannel.FStream->SetSize(AChannel.FSizeBeforeExtension);
  } catch (const std::exception&) {
  }
}

// The watchers of transfers are told on the session's thread; a watcher's failure never changes
// the transfer or its reply.
void TellBegin(TIdFTPServerContext& AContext, const std::shared_ptr<TIdTransferProgress>& AProgress) {
  AProgress->Started = std::chrono::steady_clock::now();
  const auto& event = AContext.FTPServer().OnTransferBegin;
  if (!event) return;
  try {
    event(AContext, AProgress);
  } catch (const std::exception&) {
  }
}

void TellEnd(TIdFTPServerContext& AContext, const std::shared_ptr<TIdTransferProgress>& AProgress) {
  AProgress->Ended = std::chrono::steady_clock::now();
  const auto& event = AContext.FTPServer().OnTransferEnd;
  if (!event) return;
  try {
    event(AContext, AProgress);
  } catch (const std::exception&) {
  }
}

}  // namespace

void RunDataOperation(TIdCommand& ACommand, bool AConnectMode) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  TIdDataChannel* channel = context.FDataChannel.get();
  if (!channel) return;
  // The channel, its payload and its connection go with the operation, however it ends; it is gone
  // before the queued commands run, so that a queued PASV or PORT arranges a fresh one that stays.
  struct TDropChannel {
    TIdFTPServerContext& Context;
    ~TDropChannel() { Context.DropDataChannel(); }
  } dropChannel{context};

  // Lines that arrive meanwhile join the session's queue; the session loop runs them after the
  // final reply.
  TCommandQueue& queue = context.QueuedLines();
  channel->FOperationRunning = true;
  // A failure to open the connection has written the error reply and leaves the command: the
  // session ends.
  bool opened = false;
  try {
    opened = channel->InitOperation(context, AConnectMode);
  } catch (const std::exception&) {
    UndoExtension(*channel);
    throw;
  }
  if (!opened) return UndoExtension(*channel);

  channel->FStall = TIdStallClock(context.FTPServer().StallTimeout.load());
  const std::shared_ptr<TIdTransferProgress> progress = channel->FProgress;
  if (progress) TellBegin(context, progress);
  try {
    Transfer(context, *channel, queue);
    channel->CloseConnection();
    channel->FReply = channel->FOKReply;
    if (progress) progress->Completed = true;
  } catch (const EIdTransferStalled& e) {
    // The client takes (or sends) nothing: its session ends too, so that its slot and the file are
    // freed. The connection is shut first, so that closing it never waits for the client to read.
    channel->Stop();
    channel->CloseConnection();
    channel->FReply.SetReply(426, Format(RSFTPTransferStalled, e.Seconds()));
    ACommand.Disconnect = true;
  } catch (const EIdSilentException&) {
    channel->CloseConnection();
  } catch (const std::exception&) {
    channel->CloseConnection();
    channel->FReply = channel->FErrorReply;
  }
  channel->FStream.reset();
  if (progress) TellEnd(context, progress);

  if (!channel->FReply.Code().empty()) {
    ACommand.Reply = channel->FReply;
    ACommand.SendReply();
  }
}

}  // namespace kobix::ftp
