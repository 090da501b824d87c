#pragma once

// One FTP session driven from a fuzz target on the calling thread: the engine's command tables and
// settings, a session record over a loopback connection pair, and a checker that every reply the
// server writes is well formed. Lines are dispatched exactly as the session thread does after it
// has read them, so matching, the login guard, the handlers and the reply layer all run.

#include "ftp/server/CmdTCPServer.h"
#include "ftp/server/Errors.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/TextEncoding.h"
#include "platform/Socket.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobix::fuzz {

[[noreturn]] inline void Broken(const std::string& AWhat, std::string_view AContext) {
  std::string shown;
  for (unsigned char c : AContext.substr(0, 400)) {
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  std::fprintf(stderr, "invariant broken: %s\n  at: %s\n", AWhat.c_str(), shown.c_str());
  std::abort();
}

/// The engine every fuzzed session belongs to: listening on a loopback port (so that its tables
/// are built), never accepting anything, with no pauses or waits that would stall a run, and no
/// active data connection ever made. File events answer from memory.
class TFuzzEngine {
 public:
  static TFuzzEngine& Instance() {
    static TFuzzEngine engine;
    return engine;
  }

  ftp::TIdFTPServer& Server() { return FServer; }

  /// A new session over a fresh loopback pair; AClient receives the client's end.
  std::unique_ptr<ftp::TIdFTPServerContext> NewSession(platform::TSocket& AClient) {
    AClient = platform::TSocket::Connect({}, false, FListener.LocalAddress(), nullptr);
    auto context = std::make_unique<ftp::TIdFTPServerContext>(FServer, FListener.Accept());
    context->Connection().SetEncoding(ftp::TIdTextEncoding::encUTF8);  // as the greeting sets it
    return context;
  }

  std::optional<platform::TDateTime> LastSetTime;

 private:
  TFuzzEngine() : FListener(platform::TSocket::Listen("127.0.0.1", 0, 16, true)) {
    std::signal(SIGPIPE, SIG_IGN);
    FAccounts.AddAccount({"user", "secret", "", 0});
    FServer.UserAccounts = &FAccounts;
    FServer.Bindings().push_back({"127.0.0.1", 0, platform::TIPVersion::IPv4});
    FServer.FTPSecurityOptions.InvalidPassDelay = 0;
    FServer.FTPSecurityOptions.BlockAllPORTTransfers = false;
    FServer.PASVAcceptTimeoutMs = 0;
    FServer.OnPASVBeforeBind = [](ftp::TIdFTPServerContext&, std::string&, uint16_t& AMin, uint16_t& AMax,
                                  platform::TIPVersion) {
      AMin = 0;  // any free port
      AMax = 0;
    };
    FServer.OnGetFileDate = [](ftp::TIdFTPServerContext&, const std::string& AName, platform::TDateTime& ADate) {
      if (AName.find('x') != std::string::npos) throw ftp::EIdException("Not found.");
      ADate = platform::DateTimeFromUnixMilliseconds(1546300800000);
    };
    FServer.OnGetFileSize = [](ftp::TIdFTPServerContext&, const std::string& AName, int64_t& ASize) {
      ASize = static_cast<int64_t>(AName.size());
    };
    FServer.OnFileExistCheck = [](ftp::TIdFTPServerContext&, const std::string& AName, bool& AExists) {
      AExists = AName.find('x') == std::string::npos;
    };
    FServer.OnSetModifiedTime = [this](ftp::TIdFTPServerContext&, const std::string&, platform::TDateTime& ATime) {
      LastSetTime = ATime;
    };
    FServer.OnSetCreationTime = [this](ftp::TIdFTPServerContext&, const std::string&, platform::TDateTime& ATime) {
      LastSetTime = ATime;
    };
    FServer.OnChangeDirectory = [](ftp::TIdFTPServerContext&, std::string& ADirectory) {
      if (ADirectory.find('x') != std::string::npos) throw ftp::EIdException("Not found.");
    };
    FServer.SetActive(true);
  }

  platform::TSocket FListener;
  ftp::TIdUserManager FAccounts;
  ftp::TIdFTPServer FServer;  // last: stopped before the accounts go
};

/// Checks that ABytes is a sequence of complete, well-formed replies: every line ends in CR LF; a
/// reply is "ddd text" or "ddd" alone, or "ddd-" lines ending with the same code and a space; codes
/// are 100 to 599. Returns the codes, in order.
inline std::vector<int> CheckReplies(std::string_view ABytes, std::string_view AContext) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < ABytes.size()) {
    const size_t end = ABytes.find("\r\n", start);
    if (end == std::string_view::npos) Broken("reply without its CR LF", ABytes);
    const std::string_view line = ABytes.substr(start, end - start);
    lines.push_back(line);
    start = end + 2;
  }
  const auto codeOf = [&](std::string_view ALine) {
    if (ALine.size() < 3) Broken("reply line without a code", AContext);
    int code = 0;
    for (int i = 0; i < 3; ++i) {
      if (ALine[i] < '0' || ALine[i] > '9') Broken("reply code not three digits", AContext);
      code = code * 10 + (ALine[i] - '0');
    }
    if (code < 100 || code > 599) Broken("reply code out of range", AContext);
    return code;
  };
  std::vector<int> codes;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int code = codeOf(lines[i]);
    if (lines[i].size() == 3 || lines[i][3] == ' ') {
      codes.push_back(code);
      continue;
    }
    if (lines[i][3] != '-') Broken("reply code followed by neither space nor hyphen", AContext);
    const std::string end = std::string(lines[i].substr(0, 3)) + " ";
    for (++i;; ++i) {
      if (i == lines.size()) Broken("multi-line reply without its last line", AContext);
      if (lines[i].substr(0, 4) == end) break;
    }
    codes.push_back(code);
  }
  return codes;
}

/// Everything the server has written to the client's end so far.
inline std::string Drain(const platform::TSocket& AClient) {
  std::string bytes;
  char chunk[65536];
  while (platform::WaitReadable(AClient.Handle(), nullptr, 0) == platform::TWaitResult::Ready) {
    size_t count = 0;
    try {
      count = AClient.Receive(chunk, sizeof chunk);
    } catch (const std::exception&) {
      break;
    }
    if (count == 0) break;
    bytes.append(chunk, count);
  }
  return bytes;
}

/// Dispatches one received line (its bytes, without CR LF) as the session thread does. Returns
/// false when the session has ended (QUIT, or a failure that ends it).
inline bool Dispatch(ftp::TIdFTPServerContext& AContext, const std::string& ABytes) {
  ftp::TIdTCPConnection& connection = AContext.Connection();
  if (ABytes.empty()) return connection.Connected();
  const std::string line = ftp::DecodeText(ABytes, connection.Encoding());
  try {
    ftp::ServeLine(AContext, AContext.FTPServer().CommandHandlers(), line);
  } catch (const ftp::EIdException&) {
    return false;  // the session ends, as on its own thread
  }
  return connection.Connected();
}

/// Dispatches the line and checks that it got at least one well-formed reply; returns the codes.
inline std::vector<int> DispatchChecked(ftp::TIdFTPServerContext& AContext, const platform::TSocket& AClient,
                                        const std::string& ABytes, bool& AAlive) {
  AAlive = Dispatch(AContext, ABytes);
  const std::string replies = Drain(AClient);
  std::vector<int> codes = CheckReplies(replies, ABytes + " => " + replies);
  if (!ABytes.empty() && codes.empty()) Broken("a line got no reply", ABytes);
  return codes;
}

/// Splits fuzz input into lines at LF (a CR before it is dropped), at most AMax of them.
inline std::vector<std::string> SplitInput(std::string_view AInput, size_t AMax = 64) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= AInput.size() && lines.size() < AMax) {
    size_t end = AInput.find('\n', start);
    if (end == std::string_view::npos) end = AInput.size();
    std::string line(AInput.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace kobix::fuzz
