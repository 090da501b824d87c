#include "ftp/commands/TransferCommands.h"

#include "ftp/commands/SecurityCommands.h"
#include "ftp/data/DataChannel.h"
#include "ftp/data/NumberText.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/ReplyTexts.h"
#include "ftp/server/VirtualPath.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kobix::ftp {

namespace {

// At most this many names are tried for STOU before the last one is taken as it is.
constexpr int UniqueNameAttempts = 100000;

// The parameter up to its first blank, upper-cased.
std::string FirstWordUpper(const TIdCommand& ACommand) {
  const std::string& text = ACommand.UnparsedParams;
  return UpperCaseASCII(std::string_view(text).substr(0, text.find(' ')));
}

bool RefuseWithoutDataChannel(TIdCommand& ACommand) {
  if (RefuseClearData(ACommand)) return true;
  if (DataChannelUsable(FTPContext(ACommand))) return false;
  ACommand.Reply.SetReply(425, RSFTPCantOpenDataConn);
  return true;
}

// A file handler's refusal: 550 with its text, and the arranged channel is given up.
void RefuseFile(TIdCommand& ACommand, std::string_view AText) {
  FTPContext(ACommand).DropDataChannel();
  ACommand.Reply.SetReply(550, AText);
}

// Hands the stream to the data channel, sends the preliminary reply and runs the transfer.
void StartTransfer(TIdCommand& ACommand, std::unique_ptr<platform::TFileStream> AStream, TIdFTPOperation AOperation,
                   const TIdReplyFTP& APreliminary, const std::string& APath) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  TIdDataChannel& channel = *context.FDataChannel;
  auto progress = std::make_shared<TIdTransferProgress>();
  progress->Path = APath;
  progress->Upload = AOperation == ftpStor;
  progress->Binary = context.FDataType == ftBinary;
  progress->Compressed = context.FDataMode == dmDeflate;
  if (!progress->Upload) progress->Total = std::max<int64_t>(AStream->Size() - AStream->Position(), 0);
  channel.FProgress = std::move(progress);
  channel.FStream = std::move(AStream);
  channel.FFtpOperation = AOperation;
  channel.FOKReply.SetReply(226, RSFTPDataConnClosed);
  channel.FErrorReply.SetReply(426, RSFTPDataConnClosedAbnormally);
  ACommand.Reply = APreliminary;
  ACommand.SendReply();
  RunDataOperation(ACommand, context.FSSCNOn);
}

// A resumed upload may only continue a file that already has the bytes before its offset: an
// offset past the end would fill the gap with zeros, and one on a missing file would create it.
// The arranged channel is given up.
void RefuseRestOffset(TIdCommand& ACommand) {
  FTPContext(ACommand).DropDataChannel();
  ACommand.Reply.SetReply(554, RSFTPInvalidRestOffset);
}

// The restart offset serves the one transfer that follows it, whether or not that transfer can
// run: it is taken, and cleared, once the transfer has a data channel.
int64_t TakeRestartOffset(TIdFTPServerContext& AContext) {
  const int64_t offset = std::max<int64_t>(AContext.FRESTPos, 0);
  AContext.FRESTPos = 0;
  return offset;
}

// Whether the file has at least AOffset bytes, asked before it is opened; true when the server
// cannot tell (the check after opening still applies).
bool HoldsOffset(TIdFTPServerContext& AContext, const std::string& APath, int64_t AOffset) {
  TIdFTPServer& server = AContext.FTPServer();
  if (!server.OnGetFileSize) return true;
  int64_t size = -1;
  try {
    server.OnGetFileSize(AContext, APath, size);
  } catch (const std::exception&) {
    return false;  // missing (or refused: opening it would be refused as well)
  }
  return size >= AOffset;
}

// Gives a file extended for an announced size its former size back.
void UndoExtension(platform::TFileStream& AStream, int64_t ASizeBeforeExtension) {
  if (ASizeBeforeExtension < 0) return;
  try {
    AStream.SetSize(ASizeBeforeExtension);
  } catch (const std::exception&) {
  }
}

uint32_t MillisecondTick() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string TempName(uint32_t ATick) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", ATick);
  return std::string("Temp") + digits;
}

// "Temp" and the tick in hexadecimal, counted up while a file of that name exists in the folder.
std::string UniqueFileName(TIdFTPServerContext& AContext) {
  TIdFTPServer& server = AContext.FTPServer();
  uint32_t tick = MillisecondTick();
  std::string name = TempName(tick);
  for (int attempt = 0; attempt < UniqueNameAttempts && server.OnFileExistCheck; ++attempt) {
    bool exists = false;
    server.OnFileExistCheck(AContext, ResolveVirtualPath(AContext, name), exists);
    if (!exists) break;
    name = TempName(++tick);
  }
  return name;
}

}  // namespace

void CommandTYPE(TIdCommand& ACommand) {
  const std::string letter = FirstWordUpper(ACommand);
  if (letter.size() != 1) return;
  TIdFTPServerContext& context = FTPContext(ACommand);
  if (letter == "A")
    context.FDataType = ftASCII;
  else if (letter == "I")
    context.FDataType = ftBinary;
  else
    return;
  ACommand.Reply.SetReply(200, Format(RSFTPTypeSet, letter));
}

void CommandSTRU(TIdCommand& ACommand) {
  const std::string letter = FirstWordUpper(ACommand);
  if (letter.size() != 1) return;
  TIdFTPServerContext& context = FTPContext(ACommand);
  if (letter == "F")
    context.FDataStruct = dsFile;
  else if (letter == "R")
    context.FDataStruct = dsRecord;
  else if (letter == "P")
    context.FDataStruct = dsPage;
  else
    return;
  ACommand.Reply.SetReply(200, Format(RSFTPStructureSet, letter));
}

void CommandMODE(TIdCommand& ACommand) {
  const std::string letter = FirstWordUpper(ACommand);
  if (letter.size() != 1) return;
  TIdFTPServerContext& context = FTPContext(ACommand);
  if (letter == "S") {
    context.FDataMode = dmStream;
  } else if (letter == "Z" && context.FTPServer().Compressor) {
    context.FDataMode = dmDeflate;
  } else {
    ACommand.Reply.SetReply(504, RSFTPModeNotImplemented);
    return;
  }
  ACommand.Reply.SetReply(200, Format(RSFTPModeSet, letter));
}

void CommandRETR(TIdCommand& ACommand) {
  if (RefuseWithoutDataChannel(ACommand)) return;
  TIdFTPServerContext& context = FTPContext(ACommand);
  TIdFTPServer& server = context.FTPServer();
  if (!server.OnRetrieveFile) return ReplyNotImplemented(ACommand);
  const int64_t offset = TakeRestartOffset(context);
  std::unique_ptr<platform::TFileStream> stream;
  const std::string path = ResolveVirtualPath(context, ACommand.UnparsedParams);
  try {
    server.OnRetrieveFile(context, path, stream);
  } catch (const std::exception& e) {
    return RefuseFile(ACommand, e.what());
  }
  if (!stream) return RefuseFile(ACommand, RSFTPLocalError);
  try {
    stream->Seek(offset);
  } catch (const std::exception& e) {
    return RefuseFile(ACommand, e.what());
  }
  StartTransfer(ACommand, std::move(stream), ftpRetr, TIdReplyFTP(150, RSFTPFileStatusOkay), path);
}

// STOR, STOU and APPE.
void CommandSTOR(TIdCommand& ACommand) {
  if (RefuseWithoutDataChannel(ACommand)) return;
  TIdFTPServerContext& context = FTPContext(ACommand);
  TIdFTPServer& server = context.FTPServer();
  if (!server.OnStoreFile) return ReplyNotImplemented(ACommand);
  const bool append = ACommand.CommandHandler->Variant == TCommandVariant::Append;
  const bool unique = ACommand.CommandHandler->Variant == TCommandVariant::Unique;

  std::string name = ACommand.UnparsedParams;
  TIdReplyFTP preliminary(150, RSFTPFileStatusOkay);
  if (unique) {
    name = UniqueFileName(context);
    preliminary.SetReply(150, Format(RSFTPFileUnique, name));
  }
  // A restart offset resumes an upload: the bytes before it are kept.
  const int64_t offset = TakeRestartOffset(context);
  const bool resume = !append && offset > 0;
  const std::string path = ResolveVirtualPath(context, name);
  if (resume && !HoldsOffset(context, path, offset)) return RefuseRestOffset(ACommand);
  std::unique_ptr<platform::TFileStream> stream;
  try {
    server.OnStoreFile(context, path, append, resume, stream);
  } catch (const std::exception& e) {
    return RefuseFile(ACommand, e.what());
  }
  if (!stream) return RefuseFile(ACommand, RSFTPLocalError);
  if (resume && stream->Size() < offset) return RefuseRestOffset(ACommand);
  int64_t sizeBeforeExtension = -1;
  try {
    if (append) {
      stream->Seek(stream->Size());
    } else {
      // An announced size only ever extends the file; the transfer cuts it back to what arrived.
      if (context.FALLOSize > 0 && stream->Size() < context.FALLOSize) {
        sizeBeforeExtension = stream->Size();
        stream->SetSize(context.FALLOSize);
      }
      stream->Seek(offset);
    }
  } catch (const std::exception& e) {
    UndoExtension(*stream, sizeBeforeExtension);
    return RefuseFile(ACommand, e.what());
  }
  context.FDataChannel->FSizeBeforeExtension = sizeBeforeExtension;
  StartTransfer(ACommand, std::move(stream), ftpStor, preliminary, path);
}

void CommandALLO(TIdCommand& ACommand) {
  std::string text = ACommand.UnparsedParams;
  if (text.size() >= 2 && (text[0] == 'R' || text[0] == 'r') && text[1] == ' ') text.erase(0, 2);
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
  text = text.substr(0, text.find(' '));
  if (text.empty()) return ACommand.Reply.SetReply(504, RSFTPCmdNotImplementedParam);
  FTPContext(ACommand).FALLOSize = static_cast<int32_t>(IntOrDefault(text, 0));
  ACommand.Reply.SetReply(200, Format(RSFTPCmdSuccessful, "ALLO"));
}

void CommandREST(TIdCommand& ACommand) {
  // Offsets beyond 2 GiB are taken as they are: reading them as 0 would make a resumed download
  // append the whole file again to the client's partial copy.
  int64_t offset = 0;
  if (!TryStrToInt64(ACommand.UnparsedParams, offset)) offset = 0;
  if (offset < 0) {
    FTPContext(ACommand).FRESTPos = 0;
    return ACommand.Reply.SetReply(501, Format(RSFTPParamError, "REST"));
  }
  FTPContext(ACommand).FRESTPos = offset;
  ACommand.Reply.SetReply(350, RSFTPFileActionPending);
}

void CommandABOR(TIdCommand& ACommand) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  TIdDataChannel* channel = context.FDataChannel.get();
  if (!channel || channel->Stopped()) return ACommand.Reply.SetReply(226, Format(RSFTPCmdSuccessful, "ABOR"));
  channel->FOKReply.SetReply(426, RSFTPDataConnClosedAbnormally);
  channel->FErrorReply.SetReply(426, RSFTPDataConnClosedAbnormally);
  channel->Stop();
  ACommand.Reply.SetReply(226, RSFTPDataConnClosed);
  // A running transfer notices the closed connection and gives the channel up itself.
  if (!channel->FOperationRunning) context.DropDataChannel();
}

}  // namespace kobix::ftp
