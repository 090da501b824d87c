/*
 * End-to-end tests of kobix-serverd run as its own process. TDaemonRun exposes its output lines,
 * stderr, signals and exit status, TServerdProcess gives a running server and its port, and
 * TFtpTestClient speaks FTP to either. The tests cover the start-up lines and greeting, logins
 * with command-line, anonymous, stored and generated accounts, the activity log and --quiet,
 * SIGTERM and SIGHUP, and --save with its settings file. Runs that cannot start must exit with 2
 * for bad options and 1 for failures at start. The ServerdTest fixture gives each test a fresh
 * temporary tree holding served/sub, and tests that use stored settings point XDG_CONFIG_HOME into
 * it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "common/FtpTestClient.h"
#include "common/ServerdProcess.h"
#include "common/TempTree.h"
#include "e2e/DaemonRun.h"
#include "platform/LocalAddresses.h"
#include "platform/SettingsStore.h"

// kobix-serverd as its users run it: start-up line, greeting, logins, activity lines, stopping by
// signal, and the exit codes of runs that cannot start.

namespace kobix::test {
namespace {

using kobix::test::TTempTree;

constexpr int ExitWaitMs = 15000;  // a hang detector, not a speed limit

// Reads the greeting, then logs in. An ASSERT in a void helper only returns from the helper, so a
// failure here is recorded but the calling test keeps running.
void LogIn(TFtpTestClient& AClient, const std::string& AUser, const std::string& APassword) {
  ASSERT_EQ(AClient.ReadReply().Code, 220);
  ASSERT_TRUE(AClient.LogIn(AUser, APassword));
}

// The start-up lines end with the read-only or read-write line; activity comes after them.
// Returns the password a first start made and printed, or "" when none was made.
std::string SkipStartUpLines(TDaemonRun& ARun) {
  // Captures the generated password from the single line that announces it.
  const std::regex made(R"(This first start made the password (\S+) for the account \S+ and stored it; .*)");
  std::string password;
  // At most 50 lines are read; output that ends early, or no "Clients may" line among the 50, is a
  // test failure.
  for (int i = 0; i < 50; ++i) {
    const auto line = ARun.ReadLine();
    EXPECT_TRUE(line.has_value()) << "start-up lines ended early";
    if (!line) return password;
    std::smatch match;
    if (std::regex_match(*line, match, made)) {
      // A second announcement fails the test, because the password is shown only once.
      EXPECT_EQ(password, "") << "printed twice";
      password = match[1];
    }
    // The line starting with "Clients may" is the last start-up line; activity lines follow it.
    if (line->rfind("Clients may", 0) == 0) return password;
  }
  ADD_FAILURE() << "no end of the start-up lines";
  return password;
}

// Each test gets a fresh TTempTree with served/sub made before the test body runs; Folder gives
// the option pair that serves served under the alias A.
class ServerdTest : public ::testing::Test {
 protected:
  ServerdTest() { FTree.MakeFolder("served/sub"); }

  std::vector<std::string> Folder() const { return {"--folder", "A=" + FTree.Path("served")}; }

  // Appends the folder options after the given arguments, so a test's own options come first on
  // the command line.
  std::vector<std::string> WithFolder(std::vector<std::string> AArguments) const {
    for (const auto& argument : Folder()) AArguments.push_back(argument);
    return AArguments;
  }

  TTempTree FTree;
};

TEST_F(ServerdTest, FirstLineNamesTheListeningPort) {
  TDaemonRun run(WithFolder({"--port", "0", "--user", "u", "--password-env", "PW"}), {"PW=secret"});
  const auto first = run.ReadLine();
  ASSERT_TRUE(first.has_value());
  std::smatch match;
  ASSERT_TRUE(std::regex_match(*first, match, std::regex("Listening on 0\\.0\\.0\\.0:([1-9][0-9]*)"))) << *first;
  const int port = std::stoi(match[1]);
  ASSERT_LE(port, 65535);
  TFtpTestClient client(static_cast<uint16_t>(port));
  LogIn(client, "u", "secret");
  EXPECT_EQ(client.Command("PWD").Lines, std::vector<std::string>{"257 \"/\" is working directory."});
}

TEST_F(ServerdTest, GreetingWithALineBreakIsAMultiLine220) {
  TServerdProcess server(WithFolder({"--greeting", "Welcome to KOBIX\nPlease log in", "--quiet"}));
  TFtpTestClient client(server.Port());
  EXPECT_EQ(client.ReadReply().Lines, (std::vector<std::string>{"220-Welcome to KOBIX", "220 Please log in"}));
}

// The password holds a space and an exclamation mark, which must reach the server intact through
// --password-env.
TEST_F(ServerdTest, LogsInWithTheAccountFromTheCommandLine) {
  TServerdProcess server(WithFolder({"--user", "alice", "--password-env", "KOBIX_TEST_PW", "--quiet"}),
                         {"KOBIX_TEST_PW=p w!"});
  TFtpTestClient client(server.Port());
  LogIn(client, "ALICE", "P W!");  // names and passwords match without regard to letter case
  EXPECT_EQ(client.Command("CWD /A/sub").Code, 250);
  EXPECT_EQ(client.Command("PWD").Text(), "\"/A/sub\" is working directory.");
}

// USER in mixed case still gets the anonymous 331, and after login the alias A can be entered with
// a relative CWD from the root.
TEST_F(ServerdTest, AnonymousLoginWhenAllowed) {
  TServerdProcess server(WithFolder({"--anonymous", "--quiet"}));
  TFtpTestClient client(server.Port());
  ASSERT_EQ(client.ReadReply().Code, 220);
  EXPECT_EQ(client.Command("USER Anonymous").Lines,
            std::vector<std::string>{"331 Anonymous login OK, send e-mail as password."});
  EXPECT_EQ(client.Command("PASS me@example.org").Lines,
            std::vector<std::string>{"230 Anonymous user logged in, proceed."});
  EXPECT_EQ(client.Command("CWD A").Code, 250);
}

TEST_F(ServerdTest, ActivityLinesCarryTheClientAndTheCommand) {
  TDaemonRun run(WithFolder({"--port", "0", "--user", "u", "--password-env", "PW"}), {"PW=secret"});
  // ReadListeningPort takes the port from the first line, and SkipStartUpLines reads the rest of
  // the start-up text, so the loop below sees only activity.
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  SkipStartUpLines(run);
  TFtpTestClient client(port);
  LogIn(client, "u", "secret");
  EXPECT_EQ(client.Command("CWD /A/sub").Code, 250);
  // Each activity line names the client by its address and its own ephemeral port, which is read
  // from the client's socket.
  const std::string peer = "127.0.0.1:" + std::to_string(client.Socket().LocalAddress().Port);
  bool sawCommand = false, sawReply = false;
  // Up to 100 lines are read. Each one must start with this peer, and both the received command
  // and the sent reply must appear.
  for (int i = 0; i < 100 && !(sawCommand && sawReply); ++i) {
    const auto line = run.ReadLine();
    ASSERT_TRUE(line.has_value()) << "no activity line for CWD";
    EXPECT_EQ(line->rfind(peer + " ", 0), 0u) << *line;
    sawCommand = sawCommand || line->find("Recv : CWD /A/sub") != std::string::npos;
    sawReply = sawReply || line->find("Sent : 250 CWD Command successful.") != std::string::npos;
  }
  EXPECT_TRUE(sawCommand);
  EXPECT_TRUE(sawReply);
}

// A quiet run. After QUIT and SIGTERM, the rest of stdout must not mention the client's peer or
// CWD at all.
TEST_F(ServerdTest, QuietPrintsNoActivity) {
  TDaemonRun run(WithFolder({"--port", "0", "--quiet", "--user", "u", "--password-env", "PW"}), {"PW=secret"});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  std::string peer;
  {
    TFtpTestClient client(port);
    LogIn(client, "u", "secret");
    EXPECT_EQ(client.Command("CWD /A").Code, 250);
    peer = "127.0.0.1:" + std::to_string(client.Socket().LocalAddress().Port);
    EXPECT_EQ(client.Command("QUIT").Code, 221);
  }
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitExit(ExitWaitMs));
  EXPECT_EQ(run.ExitStatus(), 0);
  const std::string output = run.RemainingOutput();
  EXPECT_EQ(output.find(peer), std::string::npos) << output;
  EXPECT_EQ(output.find("CWD"), std::string::npos) << output;
}

// Opens three sessions in different states: logged in, only greeted, and in the middle of a
// command. After SIGTERM the run must exit 0, and reading from each client must throw rather than
// return a line. The exception text must end with "buffered: " and nothing after it, so no partial
// reply came in.
TEST_F(ServerdTest, SigtermEndsWithZeroAndClosesSessionsWithoutAReply) {
  TDaemonRun run(WithFolder({"--port", "0", "--quiet", "--user", "u", "--password-env", "PW"}), {"PW=secret"});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  TFtpTestClient loggedIn(port);
  LogIn(loggedIn, "u", "secret");
  TFtpTestClient greeted(port);
  ASSERT_EQ(greeted.ReadReply().Code, 220);
  TFtpTestClient halfLine(port);
  ASSERT_EQ(halfLine.ReadReply().Code, 220);
  halfLine.SendRaw("USER u");  // a command still being typed

  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitExit(ExitWaitMs)) << "still running after SIGTERM";
  EXPECT_EQ(run.ExitStatus(), 0);
  for (TFtpTestClient* client : {&loggedIn, &greeted, &halfLine}) {
    try {
      const std::string line = client->ReadLine();
      ADD_FAILURE() << "a reply after the stop: " << line;
    } catch (const std::exception& error) {
      EXPECT_TRUE(std::string(error.what()).ends_with("buffered: ")) << error.what();
    }
  }
}

// Each row is a malformed command line: unknown options, missing or bad values, an unset password
// variable, a value on a flag, and a stray argument. Each must exit 2 with the program-name prefix
// and the usage text, and must never print the Listening line.
TEST_F(ServerdTest, BadOptionsExitWithTwoAndTheUsage) {
  const std::vector<std::vector<std::string>> rows = {
      {"--bogus"},
      {"--port"},
      {"--port", "abc"},
      {"--port", "70000"},
      {"--max-users", "-1"},
      {"--folder", "no-equals-sign"},
      {"--password-env", "KOBIX_TEST_SURELY_UNSET_VARIABLE"},
      {"--port=abc"},
      {"-x"},
      {"--save=yes"},
      {"stray-argument"},
  };
  for (const auto& arguments : rows) {
    TDaemonRun run(arguments);
    ASSERT_TRUE(run.WaitExit(ExitWaitMs)) << arguments.front();
    EXPECT_EQ(run.ExitStatus(), 2) << arguments.front();
    const std::string errors = run.Errors();
    EXPECT_EQ(errors.rfind("kobix-serverd: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("Usage: kobix-serverd"), std::string::npos) << errors;
    EXPECT_EQ(run.RemainingOutput().find("Listening"), std::string::npos);
  }
}

// Three runs share one config home. The first saves. The second has no --save, and the file must
// stay byte for byte the same. The third, with only --quiet, must log in with the saved account
// and create a folder, which shows that read-write was saved.
TEST_F(ServerdTest, SaveKeepsTheSettingsForTheNextStartAndOtherRunsChangeNothing) {
  const std::vector<std::string> store = {"XDG_CONFIG_HOME=" + FTree.Path("config"),
                                          "XDG_DOCUMENTS_DIR=" + FTree.Path("Documents")};
  // Appends the config and documents variables to one run's own environment entries.
  const auto with = [&store](std::vector<std::string> AMore) {
    AMore.insert(AMore.end(), store.begin(), store.end());
    return AMore;
  };
  {
    TServerdProcess saver(WithFolder({"--user", "keeper", "--password-env", "PW", "--read-write", "--save", "--quiet"}),
                          with({"PW=kept secret"}));
  }
  const std::string file = FTree.ReadFile("config/KOBIXServer/settings.json");
  EXPECT_NE(file.find("keeper"), std::string::npos) << file;
  EXPECT_EQ(file.find("kept secret"), std::string::npos) << "the password is stored encrypted";
  {
    TServerdProcess other({"--user", "passer-by", "--folder", "B=/tmp", "--quiet"}, store);  // no --save
  }
  EXPECT_EQ(FTree.ReadFile("config/KOBIXServer/settings.json"), file);

  TServerdProcess server({"--quiet"}, store);
  TFtpTestClient client(server.Port());
  LogIn(client, "keeper", "kept secret");
  EXPECT_EQ(client.Command("CWD /A/sub").Code, 250);
  EXPECT_EQ(client.Command("MKD made").Code, 257) << "read-write was saved too";
}

// A regular file named config sits where the settings folder would be made, so writing
// settings.json fails. The run must exit 1, name the full path and print nothing on stdout.
TEST_F(ServerdTest, ASaveThatCannotBeWrittenExitsWithOneAndNamesTheFile) {
  FTree.WriteFile("config", "a file where the settings folder should be");
  TDaemonRun run(WithFolder({"--port", "0", "--save"}), {"XDG_CONFIG_HOME=" + FTree.Path("config")});
  ASSERT_TRUE(run.WaitExit(ExitWaitMs));
  EXPECT_EQ(run.ExitStatus(), 1);
  EXPECT_NE(run.Errors().find(FTree.Path("config") + "/KOBIXServer/settings.json"), std::string::npos) << run.Errors();
  EXPECT_EQ(run.RemainingOutput(), "");
}

// A run with no folder, account or settings must serve /Home from KOBIXServer under the documents
// folder. It must list a loopback connect line and one for this machine's first IPv4 address, and
// create both that folder and the settings file.
TEST_F(ServerdTest, AFirstStartServesTheHomeFolderUnderDocumentsAndNamesThisMachinesAddress) {
  TDaemonRun run({"--port", "0"},
                 {"XDG_CONFIG_HOME=" + FTree.Path("config"), "XDG_DOCUMENTS_DIR=" + FTree.Path("Documents")});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  // Other machines reach this one at its first local address (the same as loopback on a machine
  // without a network).
  const std::vector<std::string> local = platform::LocalIPv4Addresses();
  // With no local addresses the expected address is loopback, so the same line sets both flags.
  const std::string address = local.empty() ? "127.0.0.1" : local.front();
  bool served = false, loopback = false, reachable = false;
  // Up to 20 lines are read, stopping at the "Clients may" line.
  for (int i = 0; i < 20; ++i) {
    const auto line = run.ReadLine();
    ASSERT_TRUE(line.has_value());
    loopback = loopback || *line == "Connect to ftp://127.0.0.1:" + std::to_string(port) + "/";
    reachable = reachable || *line == "Connect to ftp://" + address + ":" + std::to_string(port) + "/";
    served = served || *line == "Serving /Home from " + FTree.Path("Documents") + "/KOBIXServer";
    if (line->rfind("Clients may", 0) == 0) break;
  }
  EXPECT_TRUE(loopback);
  EXPECT_TRUE(reachable) << address;
  EXPECT_TRUE(served);
  EXPECT_TRUE(FTree.Exists("Documents/KOBIXServer"));
  EXPECT_TRUE(FTree.Exists("config/KOBIXServer/settings.json")) << "the settings key is made at the first start";
}

// The settings file is cut off in the middle of its JSON. The run must still listen, warn on
// stderr that the file is kept under a name starting settings.json.damaged-, and serve with
// defaults, which generate a password.
TEST_F(ServerdTest, ADamagedSettingsFileIsKeptAndNamedAndTheDefaultsServe) {
  FTree.WriteFile("config/KOBIXServer/settings.json", "{\"keys\": {\"Software\": ");
  TDaemonRun run({"--port", "0", "--quiet"}, {"XDG_CONFIG_HOME=" + FTree.Path("config")});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  EXPECT_TRUE(run.WaitForErrors("settings.json.damaged-")) << run.Errors();
  const std::string errors = run.Errors();
  EXPECT_NE(errors.find("warning: " + FTree.Path("config/KOBIXServer/settings.json") +
                        " could not be read as settings; it is kept as " +
                        FTree.Path("config/KOBIXServer/settings.json.damaged-")),
            std::string::npos)
      << errors;
  // The kept copy's name has a suffix that is not known here, so each file in the folder is read,
  // and one must hold the original text unchanged.
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(FTree.Path("config/KOBIXServer")))
    kept = kept ||
           FTree.ReadFile("config/KOBIXServer/" + entry.path().filename().string()) == "{\"keys\": {\"Software\": ";
  EXPECT_TRUE(kept);
  const std::string password = SkipStartUpLines(run);  // the defaults make a password of their own
  ASSERT_NE(password, "");
  TFtpTestClient client(port);
  LogIn(client, "trelvox", password);  // the default account
}

// Runs for each stored port outside the TCP range (70000 and -1). A run without --port must exit 1
// with a message naming the value and print nothing on stdout. The same settings with --port 0
// must start normally.
TEST_F(ServerdTest, AStoredPortThatIsNoTcpPortIsRefusedUnlessOneIsGiven) {
  for (const int stored : {70000, -1}) {
    SCOPED_TRACE(stored);
    {
      // The store is written and flushed directly, and its block ends before any run reads the
      // file.
      platform::TSettingsStore store(FTree.Path("config/KOBIXServer/settings.json"));
      ASSERT_TRUE(store.OpenKey("Software\\Brantix\\KOBIXServer", true));
      store.WriteInteger("Port", stored);
      ASSERT_TRUE(store.Flush());
    }
    const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + FTree.Path("config")};
    TDaemonRun refused(WithFolder({"--quiet"}), environment);
    ASSERT_TRUE(refused.WaitExit(ExitWaitMs));
    EXPECT_EQ(refused.ExitStatus(), 1);
    EXPECT_NE(refused.Errors().find("the stored port " + std::to_string(stored) + " is not a TCP port"),
              std::string::npos)
        << refused.Errors();
    EXPECT_EQ(refused.RemainingOutput(), "");
    TDaemonRun given(WithFolder({"--quiet", "--port", "0"}), environment);
    EXPECT_NE(given.ReadListeningPort(), 0);
  }
}

// A second run on the first server's port must exit 1 with the bind error and never print
// Listening, while the first server keeps greeting new clients.
TEST_F(ServerdTest, PortInUseExitsWithOneAndTheEnginesMessage) {
  TServerdProcess holder(WithFolder({"--quiet"}));
  TDaemonRun run(WithFolder({"--port", std::to_string(holder.Port()), "--quiet"}));
  ASSERT_TRUE(run.WaitExit(ExitWaitMs));
  EXPECT_EQ(run.ExitStatus(), 1);
  EXPECT_NE(run.Errors().find("kobix-serverd: Port " + std::to_string(holder.Port()) +
                              ": Could not bind socket. Address and port are already in use."),
            std::string::npos)
      << run.Errors();
  EXPECT_EQ(run.RemainingOutput().find("Listening"), std::string::npos);
  // The first server is not disturbed.
  TFtpTestClient client(holder.Port());
  EXPECT_EQ(client.ReadReply().Code, 220);
}

// A folder whose path does not exist is still listed, with a warning naming its path on stderr,
// and the existing folder draws no such message. CWD into the missing alias, absolute or relative
// with a subpath, gives 550 and leaves the working directory at the root.
TEST_F(ServerdTest, AMissingFolderIsServedWithAWarningAndCannotBeEntered) {
  const std::string missing = FTree.Path("not-there");
  TDaemonRun run({"--port", "0", "--quiet", "--folder", "Gone=" + missing, "--folder", "A=" + FTree.Path("served"),
                  "--user", "u", "--password-env", "PW"},
                 {"PW=secret"});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  EXPECT_TRUE(run.WaitForErrors(missing)) << run.Errors();
  const std::string errors = run.Errors();
  EXPECT_NE(errors.find("warning"), std::string::npos) << errors;
  EXPECT_EQ(errors.find(FTree.Path("served") + " "), std::string::npos) << errors;
  TFtpTestClient client(port);
  LogIn(client, "u", "secret");
  EXPECT_EQ(client.Command("CWD /Gone").Lines, std::vector<std::string>{"550 Not found."});
  EXPECT_EQ(client.Command("CWD Gone/x").Lines, std::vector<std::string>{"550 Not found."});
  EXPECT_EQ(client.Command("PWD").Text(), "\"/\" is working directory.");
  EXPECT_EQ(client.Command("CWD /A").Code, 250);
}

// The usual command-line forms, with the texts getopt users know.
TEST_F(ServerdTest, OptionsTakeTheUsualFormsAndTheirErrorsTheUsualTexts) {
  struct TRow {
    std::vector<std::string> Arguments;
    std::string Message;
  };
  // Each message must be the first line of stderr, and each run must exit 2. "--re" is ambiguous
  // because more than one long option starts with it, such as --read-write and --recursive-delete.
  const TRow rows[] = {
      {{"--bogus=1"}, "kobix-serverd: unrecognized option '--bogus=1'"},
      {{"--port"}, "kobix-serverd: option '--port' requires an argument"},
      {{"-p"}, "kobix-serverd: option requires an argument -- 'p'"},
      {{"-x"}, "kobix-serverd: invalid option -- 'x'"},
      {{"--quiet=yes"}, "kobix-serverd: option '--quiet' doesn't allow an argument"},
      {{"--re"}, "kobix-serverd: option '--re' is ambiguous"},
      {{"--port=0", "extra"}, "kobix-serverd: unexpected argument 'extra'"},
  };
  for (const auto& row : rows) {
    TDaemonRun run(row.Arguments);
    ASSERT_TRUE(run.WaitExit(ExitWaitMs)) << row.Message;
    EXPECT_EQ(run.ExitStatus(), 2) << row.Message;
    EXPECT_EQ(run.Errors().rfind(row.Message + "\n", 0), 0u) << run.Errors();
  }

  // -h prints the usage on stdout and exits 0; --version prints the program name and the
  // KOBIX_VERSION the build defines.
  TDaemonRun help({"-h"});
  ASSERT_TRUE(help.WaitExit(ExitWaitMs));
  EXPECT_EQ(help.ExitStatus(), 0);
  EXPECT_EQ(help.RemainingOutput().rfind("Usage: kobix-serverd", 0), 0u) << help.RemainingOutput();

  TDaemonRun version({"--version"});
  ASSERT_TRUE(version.WaitExit(ExitWaitMs));
  EXPECT_EQ(version.RemainingOutput(), std::string("kobix-serverd ") + KOBIX_VERSION + "\n");

  // "--option=value" and "-p value" both set the value.
  TServerdProcess server({"--port=0", "--user=eve", "--password-env=PW", "--folder=A=" + FTree.Path("served"), "-q"},
                         {"PW=pw"});
  // The server above got "--folder=A=...": only the first "=" ends the option name, so the value
  // is A=path, and the login can enter /A/sub.
  TFtpTestClient client(server.Port());
  LogIn(client, "eve", "pw");
  EXPECT_EQ(client.Command("CWD /A/sub").Code, 250);
}

// A folder entry the add-folder dialog refuses is refused here too, before anything is saved.
TEST_F(ServerdTest, AFolderTheDialogRefusesIsRefusedAndNothingIsSaved) {
  const std::string served = FTree.Path("served");
  // Each row is a --folder value the check refuses, with its reason text: an empty or blank alias,
  // an alias with /, :, " or |, an empty path, a path with |, and a path over 260 characters. A
  // valid folder and --save come first, yet the settings file must not exist afterwards, so the
  // check runs before any save.
  const std::pair<std::string, std::string> rows[] = {
      {"=" + served, "the alias is empty"},
      {" \t=" + served, "the alias is empty"},
      {"a/b=" + served, "an alias may not contain"},
      {"a:b=" + served, "an alias may not contain"},
      {"a\"b=" + served, "an alias may not contain"},
      {"a|b=" + served, "an alias may not contain"},
      {"A=", "the path is empty"},
      {"A=" + served + "|x", "a path may not contain |"},
      {"A=/" + std::string(260, 'x'), "longer than 260 characters"},
  };
  for (const auto& [folder, why] : rows) {
    TDaemonRun run({"--port", "0", "--save", "--folder", "Ok=" + served, "--folder", folder},
                   {"XDG_CONFIG_HOME=" + FTree.Path("config")});
    ASSERT_TRUE(run.WaitExit(ExitWaitMs)) << folder;
    EXPECT_EQ(run.ExitStatus(), 2) << folder;
    const std::string errors = run.Errors();
    // The error must start with the program name and the quoted folder value as given.
    EXPECT_EQ(errors.rfind("kobix-serverd: --folder \"" + folder + "\": ", 0), 0u) << errors;
    EXPECT_NE(errors.find(why), std::string::npos) << errors;
    EXPECT_FALSE(FTree.Exists("config/KOBIXServer/settings.json")) << folder;
  }
}

// A relative path is served and saved as the folder it names from where the daemon started.
TEST_F(ServerdTest, ARelativeFolderIsMadeAbsoluteBeforeItIsSaved) {
  // The path is relative to the test's working directory and has a trailing slash. Both the
  // Serving line and the settings entry must show the absolute path without the slash.
  const std::string relative =
      std::filesystem::relative(FTree.Path("served"), std::filesystem::current_path()).string() + "/";
  ASSERT_NE(relative.front(), '/');
  const std::vector<std::string> store = {"XDG_CONFIG_HOME=" + FTree.Path("config")};
  TDaemonRun run({"--port", "0", "--save", "--anonymous", "--folder", "Rel=" + relative}, store);
  ASSERT_NE(run.ReadListeningPort(), 0);
  bool named = false;
  for (int i = 0; i < 20 && !named; ++i) {
    const auto line = run.ReadLine();
    ASSERT_TRUE(line.has_value());
    named = *line == "Serving /Rel from " + FTree.Path("served");
  }
  EXPECT_TRUE(named);
  const std::string file = FTree.ReadFile("config/KOBIXServer/settings.json");
  // The settings file stores a folder as alias|path with a quote after it, so the absolute path
  // must end the JSON string.
  EXPECT_NE(file.find("Rel|" + FTree.Path("served") + "\""), std::string::npos) << file;
}

// Neither a missing folder nor an alias repeated in other letter case stops a service; both are
// named on stderr, and clients reach the first of two such aliases.
TEST_F(ServerdTest, AnAliasRepeatedInOtherCaseIsWarnedAboutAndTheFirstWins) {
  // Music and MUSIC differ only in case, and second holds a file that only it has. The warning
  // names the later alias. /music/sub exists only under the first folder, so a successful CWD
  // shows that the first one is served and that aliases match without regard to case.
  FTree.MakeFolder("second");
  FTree.WriteFile("second/only-in-second", "x");
  TDaemonRun run({"--port", "0", "--quiet", "--anonymous", "--folder", "Music=" + FTree.Path("served"), "--folder",
                  "MUSIC=" + FTree.Path("second")});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  EXPECT_TRUE(run.WaitForErrors("warning: /MUSIC repeats /Music in other letter case")) << run.Errors();
  TFtpTestClient client(port);
  LogIn(client, "anonymous", "me@example.org");
  EXPECT_EQ(client.Command("CWD /music/sub").Code, 250);
}

// A first start makes a password of its own, prints it once and keeps it; a stored password is
// kept too, and the one every copy once started with still draws the warning.
TEST_F(ServerdTest, AFirstStartMakesItsOwnPasswordAndShowsItOnce) {
  // Two runs share one config home. The first has no account, so it generates a 14-character
  // password of letters and the digits 2-9 and prints it once; the login works, and the file must
  // not hold the password in plain text. The second run prints no new password, accepts the old
  // one and gives no warning about the account.
  const std::vector<std::string> store = {"XDG_CONFIG_HOME=" + FTree.Path("config")};
  std::string made;
  {
    TDaemonRun first(WithFolder({"--port", "0", "--quiet"}), store);
    const uint16_t port = first.ReadListeningPort();
    ASSERT_NE(port, 0);
    made = SkipStartUpLines(first);
    EXPECT_TRUE(std::regex_match(made, std::regex("[a-zA-Z2-9]{14}"))) << made;
    TFtpTestClient client(port);
    LogIn(client, "trelvox", made);
  }
  EXPECT_EQ(FTree.ReadFile("config/KOBIXServer/settings.json").find(made), std::string::npos) << "stored encrypted";
  TDaemonRun again(WithFolder({"--port", "0", "--quiet"}), store);
  const uint16_t port = again.ReadListeningPort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(SkipStartUpLines(again), "") << "shown once";
  TFtpTestClient client(port);
  LogIn(client, "trelvox", made);
  EXPECT_EQ(again.Errors().find("warning: the account"), std::string::npos) << again.Errors();
}

// With the built-in password saved in the store, a run must warn about it on stderr, keep it and
// accept it. Runs with --anonymous, or with their own --password-env password, must not warn.
TEST_F(ServerdTest, TheBuiltInPasswordDrawsAWarningUnlessAnonymousIsOn) {
  const std::string warning = "still has the password every copy of KOBIX Server starts with";
  const std::vector<std::string> store = {"XDG_CONFIG_HOME=" + FTree.Path("config")};
  {
    // Stored by an earlier version, whose first start gave every copy this password.
    TDaemonRun saver(WithFolder({"--port", "0", "--quiet", "--password-env", "PW", "--save"}),
                     {"XDG_CONFIG_HOME=" + FTree.Path("config"), "PW=vorpalgrind"});
    ASSERT_NE(saver.ReadListeningPort(), 0);
  }
  {
    TDaemonRun builtIn(WithFolder({"--port", "0", "--quiet"}), store);
    const uint16_t port = builtIn.ReadListeningPort();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(builtIn.WaitForErrors("warning: the account trelvox " + warning)) << builtIn.Errors();
    EXPECT_EQ(SkipStartUpLines(builtIn), "") << "a stored password is kept";
    TFtpTestClient client(port);
    LogIn(client, "trelvox", "vorpalgrind");
  }
  for (const auto& arguments :
       {std::vector<std::string>{"--anonymous"}, std::vector<std::string>{"--password-env", "PW"}}) {
    std::vector<std::string> all = WithFolder({"--port", "0", "--quiet"});
    all.insert(all.end(), arguments.begin(), arguments.end());
    TDaemonRun run(all, {"XDG_CONFIG_HOME=" + FTree.Path("config"), "PW=own"});
    ASSERT_NE(run.ReadListeningPort(), 0);
    EXPECT_EQ(run.Errors().find(warning), std::string::npos) << run.Errors();
  }
}

// The printed log ends up in journals: passwords are starred, and a client's control characters
// are printed as \xHH instead of acting on the operator's terminal.
TEST_F(ServerdTest, PrintedLogHidesPasswordsAndEscapesControlCharacters) {
  // A lower-case "pass" with a wrong password and the correct PASS must both be logged with the
  // argument replaced by four stars. The NOOP argument, with ESC and BEL in it, must appear only
  // as \x1B and \x07 escapes.
  TDaemonRun run(WithFolder({"--port", "0", "--user", "u", "--password-env", "PW"}), {"PW=s3cret"});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  SkipStartUpLines(run);
  TFtpTestClient client(port);
  ASSERT_EQ(client.ReadReply().Code, 220);
  EXPECT_EQ(client.Command("USER u").Code, 331);
  EXPECT_EQ(client.Command("pass wrong-guess").Code, 530);
  EXPECT_EQ(client.Command("USER u").Code, 331);
  EXPECT_EQ(client.Command("PASS s3cret").Code, 230);
  client.Command("NOOP \x1b[2J\x07");
  EXPECT_EQ(client.Command("QUIT").Code, 221);
  std::string printed;
  // Output is collected until the 221 reply to QUIT has been printed, up to 100 lines.
  for (int i = 0; i < 100 && printed.find("221") == std::string::npos; ++i) {
    const auto line = run.ReadLine();
    ASSERT_TRUE(line.has_value()) << printed;
    printed += *line + "\n";
  }
  EXPECT_EQ(printed.find("s3cret"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("wrong-guess"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Recv : pass ****\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Recv : PASS ****\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Recv : NOOP \\x1B[2J\\x07\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\x1b'), std::string::npos);
  EXPECT_EQ(printed.find('\x07'), std::string::npos);
}

// SIGHUP reads the settings file again; the command line still overrides it, and a session that
// runs meanwhile goes on.
TEST_F(ServerdTest, SighupReadsTheSettingsAgainUnderTheCommandLine) {
  // Writes the user, the greeting and the anonymous flag straight into the settings file and
  // flushes it; it is called once before the start and once before SIGHUP.
  const std::string file = FTree.Path("config/KOBIXServer/settings.json");
  const auto store = [&](const std::string& AUser, const std::string& AGreeting) {
    platform::TSettingsStore settings(file);
    ASSERT_TRUE(settings.OpenKey("Software\\Brantix\\KOBIXServer", true));
    settings.WriteString("Username", AUser);
    settings.WriteString("GreetingMessage", AGreeting);
    settings.WriteInteger("AllowAnonymous", 1);
    ASSERT_TRUE(settings.Flush());
  };
  store("first", "stored greeting");
  // The --greeting from the command line must still win after the reread, while the user name
  // comes from the file.
  TDaemonRun run(WithFolder({"--port", "0", "--greeting", "from the command line"}),
                 {"XDG_CONFIG_HOME=" + FTree.Path("config")});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  // The password generated at this start stays in force, so after the reread the account renamed
  // to second logs in with it.
  const std::string password = SkipStartUpLines(run);  // made at this first start and stored
  TFtpTestClient running(port);
  // This session opens before SIGHUP and must still work after the reread.
  LogIn(running, "anonymous", "me@example.org");

  store("second", "stored greeting 2");
  run.Signal(SIGHUP);
  bool reread = false;
  // Waits for the line announcing the reread, reading up to 50 lines.
  for (int i = 0; i < 50 && !reread; ++i) {
    const auto line = run.ReadLine();
    ASSERT_TRUE(line.has_value()) << "no line after SIGHUP; errors: " << run.Errors();
    reread = line->rfind("Settings read again from " + file, 0) == 0;
  }
  ASSERT_TRUE(reread);
  EXPECT_EQ(running.Command("CWD /A/sub").Code, 250) << "the session goes on";

  TFtpTestClient next(port);
  EXPECT_EQ(next.ReadReply().Text(), "from the command line");
  ASSERT_EQ(next.Command("USER second").Code, 331);
  EXPECT_EQ(next.Command("PASS " + password).Code, 230) << "the account from the file read again";
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitExit(ExitWaitMs));
  EXPECT_EQ(run.ExitStatus(), 0);
}

}  // namespace
}  // namespace kobix::test
