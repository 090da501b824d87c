#pragma once

// A running facade on a free port over two aliased temporary folders, and the helpers the file
// command tests share: logging in, entering a folder, file times on disk.

#include "common/FtpTestClient.h"
#include "common/TempTree.h"
#include "platform/DateTime.h"
#include "service/FTPServerUnit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kobix::test {

/// The tree: a/file.txt ("hello"), a/sub/, b/ and, beside the served folders, outside.txt, which no
/// command may ever reach. /A serves a, /B serves b.
class TFileServerFixture {
 public:
  explicit TFileServerFixture(bool AReadOnly = false);
  ~TFileServerFixture() { Server.StopServer(); }

  /// A client that has read the 220 greeting.
  std::unique_ptr<TFtpTestClient> Connect();

  std::unique_ptr<TFtpTestClient> LoggedIn() { return TFtpTestClient::LoggedIn(Server.BoundPort(), "u", "pw"); }

  /// Makes AFolder the session's working directory: with CWD where the server serves it, otherwise
  /// by setting the session's field between two commands (the session thread is then waiting for
  /// the next line and does not touch it).
  void EnterFolder(TFtpTestClient& AClient, const std::string& AFolder);

  /// Runs "SITE <ALine>".
  static TReply Site(TFtpTestClient& AClient, const std::string& ALine) { return AClient.Command("SITE " + ALine); }

  kobix::test::TTempTree Tree;
  service::TFTPServer Server;
};

/// A UTC date-time from its fields.
platform::TDateTime UTC(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMillisecond = 0);

/// The last-write time of a file, read from the file system, as a UTC date-time.
platform::TDateTime WriteTimeOnDisk(const std::string& APath);

void SetWriteTimeOnDisk(const std::string& APath, platform::TDateTime AUTC);

}  // namespace kobix::test
