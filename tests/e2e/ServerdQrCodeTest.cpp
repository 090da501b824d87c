#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/QrReader.h"
#include "common/ScratchUserFolders.h"
#include "common/ServerdProcess.h"
#include "common/TempTree.h"

// kobix-serverd --qr: after the addresses to connect to, the QR code of the first one, drawn with
// half blocks; a reader gets the address back from a picture of the printed lines, on a terminal
// (black on white) and into a pipe alike. Without --qr, no code.

namespace kobix::test {
namespace {

constexpr int ReadWaitMs = 15000;  // a hang detector, not a speed limit

// The module rows of the printed code: each character is two modules, one above the other.
std::vector<std::string> ModuleRows(const std::vector<std::string>& ALines) {
  std::vector<std::string> rows;
  for (const std::string& line : ALines) {
    std::string top, bottom;
    for (size_t i = 0; i < line.size();) {
      if (line.compare(i, 3, "\u2580") == 0) {
        top += '#', bottom += ' ', i += 3;
      } else if (line.compare(i, 3, "\u2584") == 0) {
        top += ' ', bottom += '#', i += 3;
      } else if (line.compare(i, 3, "\u2588") == 0) {
        top += '#', bottom += '#', i += 3;
      } else {
        EXPECT_EQ(line[i], ' ') << "an unexpected character in " << line;
        top += ' ', bottom += ' ', ++i;
      }
    }
    rows.push_back(top);
    rows.push_back(bottom);
  }
  return rows;
}

// The start-up lines up to "Log in as": the connect lines, the QR code's caption and its lines.
struct TPrinted {
  std::vector<std::string> Connect;  // the addresses of the "Connect to " lines
  std::string Caption;               // the address the "QR code of " line names
  std::vector<std::string> Code;     // the lines between the caption and "Log in as"
};

TPrinted Parse(const std::vector<std::string>& ALines) {
  TPrinted printed;
  bool inCode = false;
  for (const std::string& line : ALines) {
    if (line.rfind("Log in as", 0) == 0) break;
    if (line.rfind("Connect to ", 0) == 0) {
      printed.Connect.push_back(line.substr(11));
    } else if (line.rfind("QR code of ", 0) == 0 && line.back() == ':') {
      printed.Caption = line.substr(11, line.size() - 12);
      inCode = true;
    } else if (inCode) {
      printed.Code.push_back(line);
    }
  }
  return printed;
}

std::vector<std::string> Arguments(const TTempTree& ATree, bool AQr) {
  std::vector<std::string> arguments{"--port", "0", "--anonymous", "--folder", "A=" + ATree.Root()};
  if (AQr) arguments.push_back("--qr");
  return arguments;
}

std::vector<std::string> StartUpLines(TDaemonRun& ARun) {
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    const auto line = ARun.ReadLine(ReadWaitMs);
    if (!line) break;
    lines.push_back(*line);
    if (line->rfind("Log in as", 0) == 0) break;
  }
  return lines;
}

// kobix-serverd on a terminal of its own (a pseudo-terminal); its lines up to "Log in as", without
// the terminal's carriage returns.
std::vector<std::string> StartUpLinesOnATerminal(std::vector<std::string> AArguments) {
  TScratchUserFolders folders;
  std::vector<char*> argv{const_cast<char*>(ServerdPath())};
  for (auto& argument : AArguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    folders.PutIntoEnvironment();
    execv(ServerdPath(), argv.data());
    _exit(127);
  }
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadWaitMs);
  while (text.find("Log in as") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd wait{terminal, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  kill(pid, SIGTERM);
  // Drain what it prints while stopping, so that it never blocks on a full terminal.
  for (int status = 0; waitpid(pid, &status, WNOHANG) == 0;) {
    char buffer[4096];
    pollfd wait{terminal, POLLIN, 0};
    if (poll(&wait, 1, 100) > 0 && read(terminal, buffer, sizeof buffer) <= 0) {
      waitpid(pid, &status, 0);
      break;
    }
  }
  close(terminal);
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(ServerdQrCodeTest, ThePrintedCodeReadsAsTheFirstAddress) {
  if (!HaveQrReader()) GTEST_SKIP() << "zbarimg (Debian zbar-tools) reads the QR code back; it is not installed";
  TTempTree tree;
  TDaemonRun run(Arguments(tree, true));
  const TPrinted printed = Parse(StartUpLines(run));
  // The first address of this machine: the one after loopback, or loopback alone.
  ASSERT_FALSE(printed.Connect.empty());
  EXPECT_EQ(printed.Caption, printed.Connect.back());
  ASSERT_FALSE(printed.Code.empty());
  // Every line as wide, the quiet zone blank all round.
  const std::vector<std::string> rows = ModuleRows(printed.Code);
  for (const std::string& row : rows) {
    EXPECT_EQ(row.size(), rows.front().size());
    EXPECT_EQ(row.substr(0, 4), "    ");
    EXPECT_EQ(row.substr(row.size() - 4), "    ");
  }
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i].find('#'), std::string::npos) << "row " << i;
  EXPECT_EQ(ReadQrCode(rows), printed.Caption);
}

TEST(ServerdQrCodeTest, OnATerminalTheCodeIsBlackOnWhite) {
  if (!HaveQrReader()) GTEST_SKIP() << "zbarimg (Debian zbar-tools) reads the QR code back; it is not installed";
  TTempTree tree;
  const TPrinted printed = Parse(StartUpLinesOnATerminal(Arguments(tree, true)));
  ASSERT_FALSE(printed.Code.empty());
  std::vector<std::string> plain;
  for (const std::string& line : printed.Code) {
    ASSERT_EQ(line.rfind("\x1b[30;107m", 0), 0u) << line;
    ASSERT_TRUE(line.ends_with("\x1b[0m")) << line;
    plain.push_back(line.substr(9, line.size() - 13));
  }
  EXPECT_EQ(ReadQrCode(ModuleRows(plain)), printed.Caption);
}

TEST(ServerdQrCodeTest, WithoutTheOptionNoCodeIsPrinted) {
  TTempTree tree;
  TDaemonRun run(Arguments(tree, false));
  const std::vector<std::string> lines = StartUpLines(run);
  ASSERT_GE(lines.size(), 3u);
  // The listening line, the connect lines, then at once the account.
  size_t i = 1;
  while (i < lines.size() && lines[i].rfind("Connect to ", 0) == 0) ++i;
  EXPECT_GE(i, 2u);
  ASSERT_LT(i, lines.size());
  EXPECT_EQ(lines[i].rfind("Log in as", 0), 0u) << lines[i];
}

}  // namespace
}  // namespace kobix::test
