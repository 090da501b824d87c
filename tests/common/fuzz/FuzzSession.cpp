/*
 * Runs fuzz input through the FTP command handlers on the caller's thread. A single engine, made
 * on first use, listens on loopback, and each session is an accepted socket wrapped in a server
 * context, while the fuzzer keeps the client end. Dispatch serves one decoded line through
 * ServeLine, Drain collects what the server wrote, and CheckReplies verifies that those bytes form
 * well-shaped FTP replies. DispatchChecked chains the three and aborts through Broken when a
 * non-empty line gets no reply.
 */
#include "FuzzSession.h"

#include <csignal>
#include <cstdint>
#include <exception>

namespace kobix::fuzz {

TFuzzEngine& TFuzzEngine::Instance() {
  static TFuzzEngine engine;
  return engine;
}

std::unique_ptr<ftp::TIdFTPServerContext> TFuzzEngine::NewSession(platform::TSocket& AClient) {
  // A loopback pair that cannot be made is the machine's trouble (no port or descriptor left),
  // not the server's; it is named, rather than ending the run as an unexplained abort.
  try {
    // The connect to FListener comes before Accept, so the accept below finds a pending connection
    // waiting in its backlog of 16.
    AClient = platform::TSocket::Connect({}, false, FListener.LocalAddress(), nullptr);
  } catch (const std::exception& e) {
    Broken(std::string("no loopback connection for the session: ") + e.what(), {});
  }
  // The context wraps the accepted end, and the client end goes back through AClient so that
  // replies can be read.
  auto context = std::make_unique<ftp::TIdFTPServerContext>(FServer, FListener.Accept());
  context->Connection().SetEncoding(ftp::TIdTextEncoding::encUTF8);  // as the greeting sets it
  return context;
}

std::unique_ptr<ftp::TIdFTPServerContext> TFuzzEngine::LoggedInSession(platform::TSocket& AClient) {
  auto context = NewSession(AClient);
  // The login state is set directly on the context, so no USER or PASS exchange is needed.
  context->FAuthenticated = true;
  context->FUserType = ftp::utNormalUser;
  return context;
}

TFuzzEngine::TFuzzEngine() : FListener(platform::TSocket::Listen("127.0.0.1", 0, 16, true)) {
  std::signal(SIGPIPE, SIG_IGN);
  FAccounts.AddAccount({"user", "secret", "", 0});
  FServer.UserAccounts = &FAccounts;
  FServer.Bindings().push_back({"127.0.0.1", 0, platform::TIPVersion::IPv4});
  // Removing the pause after a wrong password keeps fuzz iterations from slowing down.
  FServer.FTPSecurityOptions.InvalidPassDelay = 0;
  FServer.FTPSecurityOptions.BlockAllPORTTransfers = false;
  FServer.PASVAcceptTimeoutMs = 0;
  FServer.OnPASVBeforeBind = [](ftp::TIdFTPServerContext&, std::string&, uint16_t& AMin, uint16_t& AMax,
                                platform::TIPVersion) {
    AMin = 0;  // any free port
    AMax = 0;
  };
  FServer.OnGetFileDate = [](ftp::TIdFTPServerContext&, const std::string& AName, platform::TDateTime& ADate) {
    // Names with an 'x' fail as absent and all others succeed, so inputs reach both error and
    // success replies; the date returned is one fixed instant.
    if (AName.find('x') != std::string::npos) throw ftp::EIdException("Not found.");
    ADate = platform::DateTimeFromUnixMilliseconds(1546300800000);
  };
  FServer.OnGetFileSize = [](ftp::TIdFTPServerContext&, const std::string& AName, int64_t& ASize) {
    // The size is the name's length, so different names give different sizes.
    ASize = static_cast<int64_t>(AName.size());
  };
  FServer.OnFileExistCheck = [](ftp::TIdFTPServerContext&, const std::string& AName, bool& AExists) {
    AExists = AName.find('x') == std::string::npos;
  };
  FServer.OnSetModifiedTime = [this](ftp::TIdFTPServerContext&, const std::string&, platform::TDateTime& ATime) {
    // LastSetTime keeps the time the modification-time and creation-time events last received, so
    // targets can check it.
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

std::vector<int> CheckReplies(std::string_view ABytes, std::string_view AContext) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Every reply line must end in CR LF, and trailing bytes without it abort the run. An empty
  // buffer gives no lines and so no codes.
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
    // A code must lie between 100 and 599, so "099" or "600" aborts.
    if (code < 100 || code > 599) Broken("reply code out of range", AContext);
    return code;
  };
  std::vector<int> codes;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int code = codeOf(lines[i]);
    // A line that is just the code, or the code and a space, is a one-line reply. A hyphen opens a
    // multi-line reply that lasts until a line starting with the same code and a space, as in
    // "211-Features" through "211 End".
    if (lines[i].size() == 3 || lines[i][3] == ' ') {
      codes.push_back(code);
      continue;
    }
    if (lines[i][3] != '-') Broken("reply code followed by neither space nor hyphen", AContext);
    const std::string end = std::string(lines[i].substr(0, 3)) + " ";
    for (++i;; ++i) {
      if (i == lines.size()) Broken("multi-line reply without its last line", AContext);
      // The lines in between are not checked for a code, because only the first and last lines of
      // a multi-line reply must carry one.
      if (lines[i].substr(0, 4) == end) break;
    }
    codes.push_back(code);
  }
  return codes;
}

std::string Drain(const platform::TSocket& AClient) {
  std::string bytes;
  char chunk[65536];
  // With a zero time-out, this collects only the bytes already readable when it runs. A receive
  // error or an end of stream ends the loop with what was read so far.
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

bool Dispatch(ftp::TIdFTPServerContext& AContext, const std::string& ABytes) {
  ftp::TIdTCPConnection& connection = AContext.Connection();
  // An empty input runs no command and only reports whether the connection still stands.
  if (ABytes.empty()) return connection.Connected();
  // The bytes are decoded with the session's current encoding, which NewSession starts at UTF-8.
  const std::string line = ftp::DecodeText(ABytes, connection.Encoding());
  try {
    ftp::ServeLine(AContext, AContext.FTPServer().CommandHandlers(), line);
  } catch (const ftp::EIdException&) {
    return false;  // the session ends, as on its own thread
  } catch (const std::exception& e) {
    // The session's thread would end the session without a reply; an error the commands do not
    // turn into a reply is a fault, named here with what it said.
    Broken(std::string("an exception escaped the command: ") + e.what(), ABytes);
  }
  // A command that closed the connection makes this false, and the caller takes that as the end of
  // the session.
  return connection.Connected();
}

std::vector<int> DispatchChecked(ftp::TIdFTPServerContext& AContext, const platform::TSocket& AClient,
                                 const std::string& ABytes, bool& AAlive) {
  AAlive = Dispatch(AContext, ABytes);
  const std::string replies = Drain(AClient);
  // The context passed on puts the line and its replies together, as "line => replies", in any
  // report.
  std::vector<int> codes = CheckReplies(replies, ABytes + " => " + replies);
  // Every non-empty line must yield at least one complete reply, while an empty line may yield
  // none.
  if (!ABytes.empty() && codes.empty()) Broken("a line got no reply", ABytes);
  return codes;
}

}  // namespace kobix::fuzz
