#pragma once

// One FTP session driven from a fuzz target on the calling thread: the engine's command tables and
// settings, a session record over a loopback connection pair, and a checker that every reply the
// server writes is well formed. Lines are dispatched exactly as the session thread does after it
// has read them, so matching, the login guard, the handlers and the reply layer all run.

#include "FuzzCheck.h"
#include "ftp/server/CmdTCPServer.h"
#include "ftp/server/Errors.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/TextEncoding.h"
#include "platform/DateTime.h"
#include "platform/Socket.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobix::fuzz {

/// The engine every fuzzed session belongs to: listening on a loopback port (so that its tables
/// are built), never accepting anything, with no pauses or waits that would stall a run, and no
/// active data connection ever made. File events answer from memory.
class TFuzzEngine {
 public:
  static TFuzzEngine& Instance();

  ftp::TIdFTPServer& Server() { return FServer; }

  /// A new session over a fresh loopback pair; AClient receives the client's end.
  std::unique_ptr<ftp::TIdFTPServerContext> NewSession(platform::TSocket& AClient);

  /// A new session, as NewSession, already logged in as a normal user.
  std::unique_ptr<ftp::TIdFTPServerContext> LoggedInSession(platform::TSocket& AClient);

  std::optional<platform::TDateTime> LastSetTime;

 private:
  TFuzzEngine();

  platform::TSocket FListener;
  ftp::TIdUserManager FAccounts;
  ftp::TIdFTPServer FServer;  // last: stopped before the accounts go
};

/// Checks that ABytes is a sequence of complete, well-formed replies: every line ends in CR LF; a
/// reply is "ddd text" or "ddd" alone, or "ddd-" lines ending with the same code and a space; codes
/// are 100 to 599. Returns the codes, in order.
std::vector<int> CheckReplies(std::string_view ABytes, std::string_view AContext);

/// Everything the server has written to the client's end so far.
std::string Drain(const platform::TSocket& AClient);

/// Dispatches one received line (its bytes, without CR LF) as the session thread does. Returns
/// false when the session has ended (QUIT, or a failure that ends it).
bool Dispatch(ftp::TIdFTPServerContext& AContext, const std::string& ABytes);

/// Dispatches the line and checks that it got at least one well-formed reply; returns the codes.
std::vector<int> DispatchChecked(ftp::TIdFTPServerContext& AContext, const platform::TSocket& AClient,
                                 const std::string& ABytes, bool& AAlive);

}  // namespace kobix::fuzz
