// kobix-serverd's TLS options: a bad mode or an unusable certificate stops the start with a clear
// message, and --save keeps TLS on for the next start, which prints the same fingerprint.

#include <gtest/gtest.h>

#include "common/FtpTestClient.h"
#include "common/TempTree.h"
#include "e2e/DaemonRun.h"

#include <regex>

namespace kobix::test {
namespace {

using kobix::test::TTempTree;

constexpr int ExitWaitMs = 15000;  // a hang detector, not a speed limit

class TlsDaemonTest : public ::testing::Test {
 protected:
  TlsDaemonTest() { FTree.MakeFolder("served"); }
  std::vector<std::string> Environment() const { return {"XDG_CONFIG_HOME=" + FTree.Path("config"), "PW=secret"}; }
  // The usual start options, then AMore.
  std::vector<std::string> With(const std::vector<std::string>& AMore) const {
    std::vector<std::string> arguments{
        "--port", "0", "--user", "u", "--password-env", "PW", "--quiet", "--folder", "A=" + FTree.Path("served")};
    arguments.insert(arguments.end(), AMore.begin(), AMore.end());
    return arguments;
  }
  // The fingerprint that kobix-serverd prints after its start-up lines, or empty when the line
  // after them is something else (with --quiet nothing follows: the wait for it is bounded).
  static std::string Fingerprint(TDaemonRun& ARun) {
    for (int i = 0; i < 20; ++i) {
      const auto line = ARun.ReadLine();
      if (!line) return {};
      if (line->rfind("Clients may", 0) == 0) break;
    }
    const auto next = ARun.ReadLine(2000);
    std::smatch match;
    if (next && std::regex_search(*next, match, std::regex("certificate SHA-256 fingerprint ([0-9A-F:]{95})$")))
      return match[1];
    return {};
  }
  TTempTree FTree;
};

TEST_F(TlsDaemonTest, BadModesAndUnusableCertificatesStopTheStart) {
  struct TRow {
    std::vector<std::string> Arguments;
    int Status;
    std::string Message;
  };
  const TRow rows[] = {
      {{"--tls", "maybe"}, 2, "kobix-serverd: --tls needs off, explicit or require, not \"maybe\""},
      {{"--tls"}, 2, "kobix-serverd: option '--tls' requires an argument"},
      {{"--tls", "explicit", "--tls-cert", FTree.Path("missing.pem")},
       1,
       "kobix-serverd: TLS: cannot read the certificate " + FTree.Path("missing.pem")},
  };
  for (const auto& row : rows) {
    TDaemonRun run(With(row.Arguments), Environment());
    ASSERT_TRUE(run.WaitExit(ExitWaitMs)) << row.Message;
    EXPECT_EQ(run.ExitStatus(), row.Status) << row.Message;
    EXPECT_EQ(run.Errors().rfind(row.Message, 0), 0u) << run.Errors();
    EXPECT_EQ(run.RemainingOutput().find("Listening"), std::string::npos);
  }
}

TEST_F(TlsDaemonTest, SavedTlsStaysOnWithTheSameCertificate) {
  std::string first;
  {
    TDaemonRun run(With({"--tls", "require", "--save"}), Environment());
    run.ReadListeningPort();
    first = Fingerprint(run);
    EXPECT_FALSE(first.empty());
  }
  TDaemonRun again({"--port", "0", "--quiet"}, Environment());
  const uint16_t port = again.ReadListeningPort();
  EXPECT_EQ(Fingerprint(again), first);
  TFtpTestClient client(port);
  client.ReadReply();
  EXPECT_EQ(client.Command("USER u").Lines.back(), "530 This server requires TLS: send AUTH TLS before USER.");
  EXPECT_EQ(client.Command("AUTH TLS").Code, 234);
}

TEST_F(TlsDaemonTest, WithoutTlsNoFingerprintAndAuthIsUnknown) {
  TDaemonRun run(With({}), Environment());
  const uint16_t port = run.ReadListeningPort();
  EXPECT_EQ(Fingerprint(run), "");
  TFtpTestClient client(port);
  client.ReadReply();
  EXPECT_EQ(client.Command("AUTH TLS").Lines.back(), "500 'AUTH TLS': command not understood.");
}

}  // namespace
}  // namespace kobix::test
