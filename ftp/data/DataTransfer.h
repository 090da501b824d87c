#pragma once

#include "ftp/data/ControlWatch.h"
#include "ftp/server/CommandQueue.h"

namespace kobix::ftp {

class TIdFTPServerContext;
class TIdDataChannel;

/// Looks at the control connection without blocking longer than ATimeoutMs. A waiting ABOR or STAT
/// is executed at once; any other line is queued. Once the queue is full no line is read (the
/// client waits until the transfer ends), only a close is looked for. A line past the bound is
/// answered as on an idle session and ends it. When the control connection has gone, the channel
/// is stopped and a silent error raised: nobody is left to answer.
void PollControlChannel(TIdFTPServerContext& AContext, TCommandQueue& AQueue, int ATimeoutMs = 0);

/// The control connection of a session during a data operation, polled through PollControlChannel.
class TControlChannelWatch final : public TIdControlWatch {
 public:
  TControlChannelWatch(TIdFTPServerContext& AContext, TCommandQueue& AQueue) : FContext(AContext), FQueue(AQueue) {}
  platform::TWatch Watch() const override;
  bool Pending() const override;
  void Serve() override;

 private:
  TIdFTPServerContext& FContext;
  TCommandQueue& FQueue;
};

// The transfer loops of the runner. Each raises when the transfer fails; the caller closes the
// data connection and picks the final reply.

/// Sends the channel's file from its current position (compressed in MODE Z).
void SendStream(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue);
/// Fills the channel's file from its current position until the client closes the connection
/// (inflating in MODE Z); the file always ends after the last byte written.
void ReceiveStream(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue);
/// Sends the channel's listing lines, each followed by CR LF (as one compressed stream in MODE Z).
void SendLines(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue);

}  // namespace kobix::ftp
