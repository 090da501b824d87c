#include "ftp/data/DataTransfer.h"

#include "ftp/data/Compressor.h"
#include "ftp/data/DataChannel.h"
#include "ftp/server/CmdTCPServer.h"
#include "ftp/server/Errors.h"
#include "ftp/server/FTPServer.h"
#include "platform/SplicePipe.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace kobix::ftp {

namespace {

// The most bytes handed to one sendfile of a download; the kernel takes what fits in the socket buffer.
// With TCP left to fill whole segments, 128 KiB pieces sent a 1 GiB file on loopback at about half
// the processor time per byte of 1 MiB pieces or of one sendfile of the whole file.
constexpr int64_t SendPieceSize = 128 * 1024;
// While whole pieces go out, the control connection is looked at every this many pieces (1 MiB).
constexpr int PiecesPerSendLook = 8;
// The most bytes of a download queued in the socket and not yet sent. Without a limit the kernel
// queues up to the whole socket buffer and sends the rest as the client's acknowledgements arrive,
// at the client's cost: on loopback five parallel downloads then ran at the pace of a client
// slowed by the server's sending; with 128 KiB they ran half as fast again.
constexpr size_t UnsentLimit = 128 * 1024;
// The longest wait for room on the data connection before looking again; a line on the control
// connection or the data connection being closed ends the wait at once.
constexpr int SendWaitMs = 250;
// One block of a download over TLS, encrypted in this process.
constexpr int64_t ProtectedBlockSize = 256 * 1024;
// One receive of an upload. The piece stays in the processor's cache between the socket read and
// the file write: 128 KiB pieces took uploads on loopback half as fast again as 1 MiB ones, and
// 256 KiB pieces, read without a wait while bytes keep coming, a tenth less processor time per byte
// than 128 KiB ones at the same speed or better.
constexpr size_t ReceiveBufferSize = 256 * 1024;
// While an upload's bytes keep coming, they are read without a wait in between; the control
// connection is looked at every this many pieces then (1 MiB), so ABOR and STAT are still answered.
constexpr int PiecesPerControlLook = 4;
// Listing lines are written in groups of this many, with a look at the control connection between.
constexpr size_t LinesPerPoll = 10;
// Listing lines are collected into writes of at least this many bytes.
constexpr size_t LinesWriteSize = 64 * 1024;

// Uploads are received and written in pieces of up to this many bytes while the pieces are small:
// a small file arrives whole in a piece or two, and the kernel pipe would cost more (four system
// calls to make and close it) than it saves.
constexpr size_t SmallPieceSize = 64 * 1024;

// One piece of an upload moved from the socket into the file through a kernel pipe, never copied
// through this process: on loopback 1 GiB uploads ran about a seventh faster at a seventh less
// processor time per byte than received and written in pieces of the same size. 1 MiB pieces were
// no faster and more often slowed down.
constexpr size_t SplicePieceSize = 256 * 1024;

// Counts a file's bytes as moved, for those who watch the transfer (one relaxed store).
void CountMoved(const TIdDataChannel& AChannel, int64_t ABytes) {
  if (AChannel.FProgress) AChannel.FProgress->Moved(ABytes);
}

void CheckOpen(const TIdDataChannel& AChannel) {
  if (AChannel.Stopped()) throw EIdSocketError("Data connection closed.");
}

// Waits until the data connection may move bytes the given way, or a line arrives on the control
// connection (which is then served), or the wait has lasted SendWaitMs; raises when the stalled-
// transfer time-out has passed meanwhile.
void WaitForDataConnection(TIdFTPServerContext& AContext, const TIdDataChannel& AChannel, TIdControlWatch& AControl,
                           platform::TWatchFor AFor) {
  CheckOpen(AChannel);
  // Lines on the control connection do not hold the time-out off: only bytes on the data
  // connection do.
  if (AControl.Pending()) {
    AControl.Serve();
    AChannel.FStall.Check();
    return;
  }
  platform::TWatch watches[2] = {{AChannel.Connection().Handle(), AFor}, AControl.Watch()};
  platform::TWaitResult result;
  try {
    result = platform::WaitAny(watches, 2, &AContext.StopWaker(), AChannel.FStall.WaitMs(SendWaitMs));
  } catch (const std::system_error& e) {
    throw EIdSocketError(e.what());
  }
  if (result == platform::TWaitResult::Woken) throw EIdSocketError("The server is stopping.");
  if (watches[1].Ready) AControl.Serve();
  if (!watches[0].Ready) AChannel.FStall.Check();
}

// Sends bytes on the data connection; a failure is raised for the runner to answer with the error
// reply. The session never blocks in the send: while the client takes nothing (or, over TLS, while
// TLS waits for the client's bytes), the control connection is served, so ABOR and STAT are
// answered.
void SendData(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue, const char* AData,
              size_t ASize) {
  TControlChannelWatch control(AContext, AQueue);
  while (ASize > 0) {
    CheckOpen(AChannel);
    platform::TWatchFor waitFor = platform::TWatchFor::Output;
    size_t sent;
    try {
      sent = AChannel.Connection().TrySend(AData, ASize, waitFor);
    } catch (const std::system_error& e) {
      throw EIdSocketError(e.what());
    }
    AData += sent;
    ASize -= sent;
    if (sent > 0)
      AChannel.FStall.Moved();
    else
      WaitForDataConnection(AContext, AChannel, control, waitFor);
  }
}

std::unique_ptr<TZDeflater> NewDeflater(const TIdFTPServerContext& AContext) {
  return std::make_unique<TZDeflater>(AContext.FZLibCompressionLevel, AContext.FZLibWindowBits, AContext.FZLibMemLevel,
                                      AContext.FZLibStratagy);
}

// Stream mode over TLS: the bytes are read and encrypted in this process, a block at a time, with a
// look at the control connection between blocks and while the client takes nothing.
void SendFileProtected(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue) {
  platform::TFileStream& stream = *AChannel.FStream;
  const int64_t size = stream.SizeWhenOpened();
  int64_t position = stream.Position();
  std::unique_ptr<char[]> block(new char[ProtectedBlockSize]);
  while (position < size) {
    CheckOpen(AChannel);
    const size_t count =
        stream.Read(block.get(), static_cast<size_t>(std::min<int64_t>(size - position, ProtectedBlockSize)));
    if (count == 0) throw EIdException("The file ended before its size.");
    SendData(AContext, AChannel, AQueue, block.get(), count);
    position += static_cast<int64_t>(count);
    CountMoved(AChannel, static_cast<int64_t>(count));
    if (position < size) PollControlChannel(AContext, AQueue);
  }
}

// Stream mode: the kernel copies the file to the socket. The socket does not block meanwhile, so
// each sendfile hands over as much as the socket buffer takes (up to SendPieceSize), and a wait for
// room also ends when a line arrives on the control connection: ABOR and STAT are answered at once
// when the client reads slowly, and within 1 MiB sent when it keeps up.
void SendFilePlain(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue) {
  if (AChannel.Connection().Secure()) return SendFileProtected(AContext, AChannel, AQueue);
  platform::TFileStream& stream = *AChannel.FStream;
  const platform::TSocket& socket = AChannel.Connection().Socket();
  const int64_t size = stream.SizeWhenOpened();
  int64_t position = stream.Position();
  // While the file streams (on the data connection, which does not block), TCP fills whole segments
  // (pushing each piece out at once, with its short last segment, cost a third more processor time
  // per byte on loopback) and at most UnsentLimit bytes wait in the socket. Afterwards the data
  // connection sends at once again, which also pushes out the file's last bytes. A file of one
  // piece is held back until the connection closes, so that it and the end of the connection go
  // out in one segment instead of two.
  const bool streams = size - position > SendPieceSize;
  struct TStreaming {
    const platform::TSocket& Socket;
    bool Streams;
    ~TStreaming() {
      if (!Streams) return;
      Socket.SetUnsentLimit(0);
      Socket.SetNoDelay(true);
    }
  } streaming{socket, streams};
  if (streams) {
    socket.SetNoDelay(false);
    socket.SetUnsentLimit(UnsentLimit);
  } else {
    socket.SetCork(true);
  }
  TControlChannelWatch control(AContext, AQueue);
  int piecesSinceLook = 0;
  while (position < size) {
    CheckOpen(AChannel);
    const size_t piece = static_cast<size_t>(std::min<int64_t>(size - position, SendPieceSize));
    std::optional<size_t> sent;
    try {
      sent = socket.TrySendFile(stream.Handle(), position, piece);
    } catch (const std::system_error& e) {
      throw EIdSocketError(e.what());
    }
    if (sent && *sent == 0) throw EIdException("The file ended before its size.");
    if (sent) {
      position += static_cast<int64_t>(*sent);
      AChannel.FStall.Moved();
      CountMoved(AChannel, static_cast<int64_t>(*sent));
    }
    if (position >= size) break;
    // A full piece went out: the client keeps up, a glance at the control connection now and then
    // will do.
    if (sent && *sent == piece) {
      if (++piecesSinceLook == PiecesPerSendLook) {
        piecesSinceLook = 0;
        PollControlChannel(AContext, AQueue);
      }
      continue;
    }
    // The socket buffer is full: wait for room or for the control connection, whichever comes
    // first. With the queue of lines full only a close of the control connection ends the wait.
    if (control.Pending()) {
      control.Serve();
      AChannel.FStall.Check();
      continue;
    }
    platform::TWatch watches[2] = {{socket.Handle(), platform::TWatchFor::Output}, control.Watch()};
    platform::TWaitResult result;
    try {
      result = platform::WaitAny(watches, 2, &AContext.StopWaker(), AChannel.FStall.WaitMs(SendWaitMs));
    } catch (const std::system_error& e) {
      throw EIdSocketError(e.what());
    }
    if (result == platform::TWaitResult::Woken) throw EIdSocketError("The server is stopping.");
    if (watches[1].Ready) control.Serve();
    if (!watches[0].Ready) AChannel.FStall.Check();
  }
}

// MODE Z: the file is read, compressed and sent a block at a time, as one zlib stream.
void SendFileDeflated(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue) {
  platform::TFileStream& stream = *AChannel.FStream;
  auto deflater = NewDeflater(AContext);
  const TByteSink sink = [&](const char* AData, size_t ASize) {
    SendData(AContext, AChannel, AQueue, AData, ASize);
    PollControlChannel(AContext, AQueue);
  };
  std::vector<char> block(ZBlockSize);
  for (;;) {
    CheckOpen(AChannel);
    const size_t count = stream.Read(block.data(), block.size());
    if (count == 0) break;
    deflater->Feed(block.data(), count, sink);
    CountMoved(AChannel, static_cast<int64_t>(count));
  }
  deflater->Finish([&](const char* AData, size_t ASize) { SendData(AContext, AChannel, AQueue, AData, ASize); });
}

// Waits until the data connection has bytes (or has ended), serving the control connection
// meanwhile; raises when the stalled-transfer time-out passes first.
void WaitForData(TIdFTPServerContext& AContext, const TIdDataChannel& AChannel, TIdControlWatch& AControl) {
  for (;;) {
    CheckOpen(AChannel);
    // Bytes that TLS has already decrypted are not seen by a wait on the socket.
    if (AChannel.Connection().Pending()) return;
    if (AControl.Pending()) {
      AControl.Serve();
      AChannel.FStall.Check();
      continue;
    }
    platform::TWatch watches[2] = {{AChannel.Connection().Handle(), platform::TWatchFor::Input}, AControl.Watch()};
    if (platform::WaitAny(watches, 2, &AContext.StopWaker(), AChannel.FStall.WaitMs(-1)) ==
        platform::TWaitResult::Woken)
      throw EIdSocketError("The server is stopping.");
    if (watches[1].Ready) AControl.Serve();
    if (watches[0].Ready) return;
    AChannel.FStall.Check();
  }
}

// Takes the next piece of an upload; 0 when the client has closed the data connection. The
// connection is read without waiting while it has bytes, with a look at the control connection
// every few pieces; the wait for bytes, which watches the control connection too, comes only when
// nothing has arrived. Over TLS the socket is not waited on first: bytes of a record may already sit
// in the TLS layer, and a record that has only partly arrived must not block the session.
class TUploadReader {
 public:
  TUploadReader(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TControlChannelWatch& AControl)
      : FContext(AContext), FChannel(AChannel), FControl(AControl) {}

  /// Receives the piece into ABuffer.
  size_t Read(char* ABuffer, size_t ASize) {
    return Take(
        [&](platform::TWatchFor& AWaitFor) { return FChannel.Connection().TryReceive(ABuffer, ASize, AWaitFor); });
  }

  /// Moves the piece from the plain, non-blocking socket into APipe.
  size_t Fill(platform::TSplicePipe& APipe) {
    return Take([&](platform::TWatchFor&) { return APipe.TryFill(FChannel.Connection().Handle()); });
  }

 private:
  // ATryTake takes what has arrived without waiting, or gives nullopt and what to wait for.
  template <typename TTryTake>
  size_t Take(const TTryTake& ATryTake) {
    try {
      for (;;) {
        LookAtControlNowAndThen();
        platform::TWatchFor waitFor = platform::TWatchFor::Input;
        if (const std::optional<size_t> count = ATryTake(waitFor)) {
          ++FPieces;
          if (*count > 0) FChannel.FStall.Moved();
          return *count;
        }
        // The control connection is watched while the client sends nothing, too: ABOR and STAT are
        // answered, and a client that leaves ends the wait.
        if (FChannel.Connection().Secure())
          WaitForDataConnection(FContext, FChannel, FControl, waitFor);
        else
          WaitForData(FContext, FChannel, FControl);
      }
    } catch (const std::system_error& e) {
      throw EIdSocketError(e.what());
    }
  }

  void LookAtControlNowAndThen() {
    CheckOpen(FChannel);
    if (FPieces < PiecesPerControlLook) return;
    FPieces = 0;
    if (!FControl.Pending()) {
      platform::TWatch watch = FControl.Watch();
      const platform::TWaitResult result = platform::WaitAny(&watch, 1, &FContext.StopWaker(), 0);
      if (result == platform::TWaitResult::Woken) throw EIdSocketError("The server is stopping.");
      if (!watch.Ready) return;
    }
    FControl.Serve();
    CheckOpen(FChannel);
  }

  TIdFTPServerContext& FContext;
  TIdDataChannel& FChannel;
  TControlChannelWatch& FControl;
  int FPieces = 0;
};

// Receives and writes an upload while its pieces are small; true once it has ended, false as soon
// as a piece fills the buffer: the upload is large.
bool ReceiveSmallPieces(TUploadReader& AReader, platform::TFileStream& AStream, const TIdDataChannel& AChannel) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(SmallPieceSize);  // not cleared first
  for (;;) {
    const size_t count = AReader.Read(buffer.get(), SmallPieceSize);
    if (count == 0) return true;
    AStream.Write(buffer.get(), count);
    CountMoved(AChannel, static_cast<int64_t>(count));
    if (count == SmallPieceSize) return false;
  }
}

}  // namespace

void PollControlChannel(TIdFTPServerContext& AContext, TCommandQueue& AQueue, int ATimeoutMs) {
  TIdTCPConnection& connection = AContext.Connection();
  bool closed;
  std::string line;
  if (AQueue.Full()) {
    closed = connection.PeerHungUp();
  } else {
    if (!connection.WaitForInput(ATimeoutMs)) return;
    TLineResult result;
    try {
      result = ReadCommandText(connection, line);
    } catch (const EIdException&) {
      result = TLineResult::Closed;  // closed in the middle of a line
    }
    closed = result == TLineResult::Closed || !connection.Connected();
  }
  if (closed) {
    connection.Disconnect();
    if (AContext.FDataChannel) AContext.FDataChannel->Stop();
    throw EIdConnClosedGracefully();
  }
  if (line.empty()) return;
  if (DispatchLine(AContext, AContext.FTPServer().DataChannelCommands(), line) == TDispatched::Unmatched)
    AQueue.Push(std::move(line));
}

platform::TWatch TControlChannelWatch::Watch() const {
  return {FContext.Connection().Handle(), FQueue.Full() ? platform::TWatchFor::HangUp : platform::TWatchFor::Input};
}

bool TControlChannelWatch::Pending() const {
  const TIdTCPConnection& connection = FContext.Connection();
  return !connection.Connected() || (connection.InputBuffered() && !FQueue.Full());
}

void TControlChannelWatch::Serve() { PollControlChannel(FContext, FQueue); }

void SendStream(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue) {
  if (AContext.FDataMode == dmDeflate)
    SendFileDeflated(AContext, AChannel, AQueue);
  else
    SendFilePlain(AContext, AChannel, AQueue);
}

void ReceiveStream(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue) {
  platform::TFileStream& stream = *AChannel.FStream;
  // Whatever happens, the file ends after the last byte written: a size announced with ALLO or a
  // longer file kept for a resumed upload does not leave stale bytes behind. A file that was empty
  // and not extended ends there anyway.
  struct TCutBack {
    platform::TFileStream& Stream;
    bool MayBeLonger;
    ~TCutBack() {
      if (!MayBeLonger) return;
      try {
        const int64_t end = Stream.Position();
        if (Stream.Size() != end) Stream.SetSize(end);
      } catch (const std::exception&) {
      }
    }
  } cutBack{stream, stream.SizeWhenOpened() > 0 || AChannel.FSizeBeforeExtension >= 0};

  TControlChannelWatch control(AContext, AQueue);
  TUploadReader reader(AContext, AChannel, control);
  if (AContext.FDataMode != dmDeflate && !AChannel.Connection().Secure()) {
    if (ReceiveSmallPieces(reader, stream, AChannel)) {
      CheckOpen(AChannel);  // a stopped channel reads as an early end, which is no success
      PollControlChannel(AContext, AQueue);
      return;
    }
    // A large upload: the rest goes from the socket into the file as it is, through a kernel pipe.
    platform::TSplicePipe pipe(SplicePieceSize);
    if (pipe.Open()) {
      for (size_t count; (count = reader.Fill(pipe)) > 0;) {
        pipe.Drain(stream.Handle());
        CountMoved(AChannel, static_cast<int64_t>(count));
      }
      CheckOpen(AChannel);  // a stopped channel reads as an early end, which is no success
      PollControlChannel(AContext, AQueue);
      return;
    }
  }
  std::unique_ptr<TZInflater> inflater;
  if (AContext.FDataMode == dmDeflate) inflater = std::make_unique<TZInflater>(AContext.FZLibWindowBits);
  const TByteSink toFile = [&](const char* AData, size_t ASize) {
    stream.Write(AData, ASize);
    CountMoved(AChannel, static_cast<int64_t>(ASize));
  };
  std::vector<char> buffer(ReceiveBufferSize);
  for (;;) {
    const size_t count = reader.Read(buffer.data(), buffer.size());
    if (count == 0) break;
    if (inflater)
      inflater->Feed(buffer.data(), count, toFile);
    else
      toFile(buffer.data(), count);
  }
  CheckOpen(AChannel);  // a stopped channel reads as an early end, which is no success
  if (inflater) inflater->Finish();
  PollControlChannel(AContext, AQueue);
}

void SendLines(TIdFTPServerContext& AContext, TIdDataChannel& AChannel, TCommandQueue& AQueue) {
  const std::vector<std::string>& lines = AChannel.FLines;
  if (AContext.FDataMode == dmDeflate) {
    auto deflater = NewDeflater(AContext);
    const TByteSink sink = [&](const char* AData, size_t ASize) {
      SendData(AContext, AChannel, AQueue, AData, ASize);
      PollControlChannel(AContext, AQueue);
    };
    for (const std::string& line : lines) {
      CheckOpen(AChannel);
      deflater->Feed(line.data(), line.size(), sink);
      deflater->Feed("\r\n", 2, sink);
    }
    deflater->Finish([&](const char* AData, size_t ASize) { SendData(AContext, AChannel, AQueue, AData, ASize); });
    return;
  }
  // The lines go out in writes of about LinesWriteSize bytes: one small write per ten lines would
  // cost a trip through the network stack, and a wake-up of the client, per few hundred bytes. Held
  // back until the connection closes, the last of them and the end of the connection go out in
  // one segment.
  if (!AChannel.Connection().Secure()) AChannel.Connection().Socket().SetCork(true);
  std::string pending;
  pending.reserve(LinesWriteSize + 4096);
  for (size_t i = 0; i < lines.size(); ++i) {
    CheckOpen(AChannel);
    pending += lines[i];
    pending += "\r\n";
    if (pending.size() >= LinesWriteSize) {
      SendData(AContext, AChannel, AQueue, pending.data(), pending.size());
      pending.clear();
    }
    if (i % LinesPerPoll == 0 && i + 1 < lines.size()) PollControlChannel(AContext, AQueue);
  }
  if (!pending.empty()) SendData(AContext, AChannel, AQueue, pending.data(), pending.size());
}

}  // namespace kobix::ftp
