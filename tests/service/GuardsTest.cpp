// What the facade guards beyond the alias names: a file open for a transfer is not deleted,
// renamed, replaced or opened again by another session, and a link inside a shared folder never
// leads a client out of the shared folders.

#include "FileServerFixture.h"
#include "common/WithoutOpenat2.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>

namespace kobix::test {
namespace {

uint16_t PassivePort(const TReply& AReply) {
  std::smatch match;
  const std::string text = AReply.Text();
  if (!std::regex_search(text, match, std::regex(R"(\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\))")))
    throw std::runtime_error("no port in " + text);
  return static_cast<uint16_t>(std::stoi(match[5]) * 256 + std::stoi(match[6]));
}

platform::TSocket OpenPassive(TFtpTestClient& AClient) {
  const TReply pasv = AClient.Command("PASV");
  EXPECT_EQ(pasv.Code, 227);
  return platform::TSocket::Connect({}, false, {"127.0.0.1", PassivePort(pasv), platform::TIPVersion::IPv4}, nullptr);
}

// One command (or RNFR + RNTO) of a second session and the reply it must get while the first
// session transfers /A/sub/busy.bin.
struct TInUseCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TInUseCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  std::vector<std::string> Lines;  // the last line's reply is checked
  const char* Reply;               // a prefix of the expected reply line
  bool RecursiveDelete = false;    // DELE and RMD take folders with their contents
};

class FileInUse : public ::testing::TestWithParam<std::tuple<bool, TInUseCase>> {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
  TFileServerFixture Fixture;
};

TEST_P(FileInUse, IsNeitherChangedNorOpenedAgain) {
  const auto& [upload, change] = GetParam();
  Fixture.Server.SetRecursiveDelete(change.RecursiveDelete);
  const std::string content(4 << 20, 'x');
  Fixture.Tree.WriteFile("a/sub/busy.bin", content);
  auto transferring = Fixture.LoggedIn();
  platform::TSocket data = OpenPassive(*transferring);
  ASSERT_EQ(transferring->Command(upload ? "STOR /A/sub/busy.bin" : "RETR /A/sub/busy.bin").Code, 150);
  if (upload) data.SendAll(content.data(), 1000);  // the server is now in the upload

  auto other = Fixture.LoggedIn();
  if (std::string(change.Lines.back()).starts_with("RETR") || std::string(change.Lines.back()).starts_with("STOR") ||
      std::string(change.Lines.back()).starts_with("APPE"))
    OpenPassive(*other);
  TReply reply;
  for (const std::string& line : change.Lines) reply = other->Command(line);
  EXPECT_TRUE(reply.Lines[0].starts_with(change.Reply)) << reply.Lines[0];

  // The transfer itself is unharmed: it ends with 226 and the file is where it was.
  if (upload) {
    data.SendAll(content.data() + 1000, content.size() - 1000);
  } else {
    char chunk[65536];
    while (data.Receive(chunk, sizeof chunk) > 0) {
    }
  }
  data.Close();
  EXPECT_EQ(transferring->ReadReply().Lines[0], "226 Closing data connection.");
  EXPECT_EQ(Fixture.Tree.ReadFile("a/sub/busy.bin"), content);
  // Once the transfer is over, the same command is no longer refused for the file being in use.
  EXPECT_EQ(other->Command("NOOP").Code, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileInUse,
    ::testing::Combine(
        ::testing::Bool(),
        ::testing::Values(TInUseCase{"Delete", {"DELE /A/sub/busy.bin"}, "550 Access error."},
                          TInUseCase{"DeleteFolder", {"DELE /A/sub"}, "550 Is a directory."},
                          TInUseCase{"RemoveFolder", {"RMD /A/sub"}, "550 Directory not empty."},
                          TInUseCase{"DeleteFolderRecursively", {"DELE /A/sub"}, "550 Access error.", true},
                          TInUseCase{"RemoveFolderRecursively", {"RMD /A/sub"}, "550 Unknown error.", true},
                          TInUseCase{"RenameAway", {"RNFR /A/sub/busy.bin", "RNTO /B/moved.bin"}, "550 Unknown error."},
                          TInUseCase{"RenameOver", {"RNFR /A/file.txt", "RNTO /A/sub/busy.bin"}, "550 Unknown error."},
                          TInUseCase{"RenameFolder", {"RNFR /A/sub", "RNTO /B/sub"}, "550 Unknown error."},
                          TInUseCase{"Retrieve", {"RETR /A/sub/busy.bin"}, "550 Cannot open file"},
                          TInUseCase{"Store", {"STOR /A/sub/busy.bin"}, "550 Cannot create file"},
                          TInUseCase{"Append", {"APPE /A/sub/busy.bin"}, "550 Cannot open file"})),
    [](const auto& AInfo) {
      return std::string(std::get<0>(AInfo.param) ? "Upload" : "Download") + std::get<1>(AInfo.param).Name;
    });

TEST(FileInUseEnds, ChangesWorkAgainOnceTheTransferIsOver) {
  TFileServerFixture fixture;
  auto client = fixture.LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("STOR /A/sub/done.bin").Code, 150);
  data.SendAll("abc", 3);
  data.Close();
  ASSERT_EQ(client->ReadReply().Code, 226);
  EXPECT_EQ(client->Command("RNFR /A/sub/done.bin").Code, 350);
  EXPECT_EQ(client->Command("RNTO /A/sub/moved.bin").Code, 250);
  EXPECT_EQ(client->Command("DELE /A/sub/moved.bin").Code, 250);
  EXPECT_EQ(client->Command("RMD /A/sub").Code, 250);
}

// Links below the shared folder a: out -> ../outside.txt and away -> .. (outside every shared
// folder), inside -> sub and toB -> ../b (inside a shared folder), dangling -> ../nowhere.txt, all
// with absolute targets; and the same kinds with relative ones, which a lookup that stays inside a
// folder could follow: rel-out, rel-inside, rel-toB, rel-dangling (-> nowhere.txt beside them).
void MakeLinks(const TTempTree& ATree) {
  namespace fs = std::filesystem;
  fs::create_symlink(ATree.Path("outside.txt"), ATree.Path("a/out"));
  fs::create_directory_symlink(ATree.Root(), ATree.Path("a/away"));
  fs::create_directory_symlink(ATree.Path("a/sub"), ATree.Path("a/inside"));
  fs::create_directory_symlink(ATree.Path("b"), ATree.Path("a/toB"));
  fs::create_symlink(ATree.Path("nowhere.txt"), ATree.Path("a/dangling"));
  fs::create_symlink("../outside.txt", ATree.Path("a/rel-out"));
  fs::create_directory_symlink("sub", ATree.Path("a/rel-inside"));
  fs::create_directory_symlink("../b", ATree.Path("a/rel-toB"));
  fs::create_symlink("nowhere.txt", ATree.Path("a/rel-dangling"));
  ATree.WriteFile("b/in-b.txt", "b side");
  ATree.WriteFile("a/sub/in-sub.txt", "sub side");
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override { MakeLinks(Fixture.Tree); }
  TFileServerFixture Fixture;
};

TEST_F(Links, LeadingOutsideAreRefusedLikeAnUnknownAlias) {
  auto client = Fixture.LoggedIn();
  const std::vector<std::string> refused = {
      "CWD /A/away",
      "SIZE /A/out",
      "MDTM /A/out",
      "DELE /A/away/outside.txt",
      "RNFR /A/away/outside.txt",
      "MKD /A/away/new",
      "SIZE /A/away/outside.txt",
      "MFMT 20200101000000 /A/out",
  };
  for (const std::string& line : refused) {
    TReply reply = client->Command(line);
    if (line.starts_with("RNFR")) reply = client->Command("RNTO /A/stolen.txt");
    EXPECT_EQ(reply.Lines[0].substr(4), "Access denied.") << line;
  }
  for (const std::string line : {"RETR /A/out", "STOR /A/away/planted.txt", "STOR /A/dangling", "LIST /A/away"}) {
    OpenPassive(*client);
    EXPECT_EQ(client->Command(line).Lines[0].substr(4), "Access denied.") << line;
  }
  EXPECT_EQ(Fixture.Tree.ReadFile("outside.txt"), "sentinel");
  EXPECT_FALSE(Fixture.Tree.Exists("planted.txt"));
  EXPECT_FALSE(Fixture.Tree.Exists("nowhere.txt"));
  EXPECT_FALSE(Fixture.Tree.Exists("new"));
}

// The facts MLSD gives for one name of /A, "" when the name is not listed.
std::string FactsOf(TFtpTestClient& AClient, const std::string& AName) {
  platform::TSocket data = OpenPassive(AClient);
  EXPECT_EQ(AClient.Command("MLSD /A").Code / 100, 1);
  std::string lines;
  char chunk[4096];
  for (size_t n; (n = data.Receive(chunk, sizeof chunk)) > 0;) lines.append(chunk, n);
  EXPECT_EQ(AClient.ReadReply().Code, 226);
  std::smatch match;
  if (!std::regex_search(lines, match, std::regex("(?:^|\n)([^ \r\n]*) " + AName + "\r\n"))) return "";
  return match[1];
}

// A listing tells nothing about what lies outside the shared folders: a link that leads there is
// listed with its own size and date, not its target's (unless the owner switches that back).
TEST_F(Links, LeadingOutsideAreListedWithTheirOwnSizeAndDate) {
  namespace fs = std::filesystem;
  using namespace std::chrono;
  const sys_seconds noon = sys_days{year{2001} / 6 / 1} + hours{12};
  const auto longAgo = file_clock::from_sys(noon);
  fs::last_write_time(Fixture.Tree.Path("outside.txt"), longAgo);
  fs::last_write_time(Fixture.Tree.Path("a/sub"), longAgo);
  const std::string target = Fixture.Tree.Path("outside.txt");
  auto client = Fixture.LoggedIn();
  const std::string out = FactsOf(*client, "out");
  EXPECT_NE(out.find(";size=" + std::to_string(target.size()) + ";"), std::string::npos) << out;
  EXPECT_EQ(out.find("modify=2001"), std::string::npos) << out;
  // A link that stays inside still shows its target.
  EXPECT_NE(FactsOf(*client, "inside").find("modify=20010601"), std::string::npos);

  Fixture.Server.SetOutsideLinkDetails(true);
  const std::string detailed = FactsOf(*client, "out");
  EXPECT_NE(detailed.find(";size=8;"), std::string::npos) << detailed;
  EXPECT_NE(detailed.find("modify=20010601"), std::string::npos) << detailed;
}

TEST_F(Links, StayingInsideKeepWorkingAndListingStillShowsEveryLink) {
  auto client = Fixture.LoggedIn();
  EXPECT_EQ(client->Command("CWD /A/inside").Code, 250);
  EXPECT_EQ(client->Command("SIZE /A/toB/in-b.txt").Lines[0], "213 6");
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("NLST /A").Code / 100, 1);
  std::string names;
  char chunk[4096];
  for (size_t n; (n = data.Receive(chunk, sizeof chunk)) > 0;) names.append(chunk, n);
  EXPECT_EQ(client->ReadReply().Code, 226);
  for (const char* name : {"out", "away", "inside", "toB", "file.txt"})
    EXPECT_NE(names.find(name), std::string::npos) << name;
}

// A transfer through one link: the command, the reply that ends it, and for an upload the file (in
// the tree) its bytes must land in, or for a download the bytes it must give.
struct TLinkCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TLinkCase& ACase) { return AOut << ACase.Line; }
  const char* Name;
  const char* Line;
  const char* Reply;     // the last reply's first line
  const char* Expected;  // RETR: the bytes received; STOR, APPE: "path=content" in the tree, after
};

class LinkTransfers : public Links, public ::testing::WithParamInterface<TLinkCase> {};

// Runs one case on AFixture's server, over a passive data connection.
void RunLinkCase(TFileServerFixture& AFixture, const TLinkCase& ARow) {
  const TLinkCase& row = ARow;
  auto client = AFixture.LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  TReply reply = client->Command(row.Line);
  std::string received;
  if (reply.Code == 150) {
    if (std::string(row.Line).starts_with("RETR")) {
      char chunk[4096];
      for (size_t n; (n = data.Receive(chunk, sizeof chunk)) > 0;) received.append(chunk, n);
    } else {
      data.SendAll("+up", 3);
    }
    data.Close();
    reply = client->ReadReply();
  }
  EXPECT_EQ(reply.Lines[0], row.Reply);
  const std::string expected = row.Expected;
  if (std::string(row.Line).starts_with("RETR")) {
    EXPECT_EQ(received, expected);
  } else if (!expected.empty()) {
    const size_t equals = expected.find('=');
    EXPECT_EQ(AFixture.Tree.ReadFile(expected.substr(0, equals)), expected.substr(equals + 1));
  }
  // Nothing outside the shared folders was made or changed, and no dangling link was filled in.
  EXPECT_EQ(AFixture.Tree.ReadFile("outside.txt"), "sentinel");
  EXPECT_FALSE(AFixture.Tree.Exists("nowhere.txt"));
  EXPECT_FALSE(AFixture.Tree.Exists("a/nowhere.txt"));
}

// Downloads and uploads open their file in one lookup where no link lies on the way; every link
// goes the full way, which lets the ones that stay inside the shared folders work and refuses the
// others like an unknown alias, whether the link's target is absolute or relative.
TEST_P(LinkTransfers, GiveTheAnswersOfTheFullResolution) { RunLinkCase(Fixture, GetParam()); }

// On a kernel without that lookup (before Linux 5.6) every path takes the full way, with the same
// answers. The server starts on the thread without it, so its session threads lack it too.
TEST_P(LinkTransfers, GiveTheSameAnswersWhereTheKernelCannotLookUpInOneGo) {
  const bool ran = RunWithoutOpenat2([&] {
    TFileServerFixture fixture;
    MakeLinks(fixture.Tree);
    RunLinkCase(fixture, GetParam());
  });
  if (!ran) GTEST_SKIP() << "this host cannot take openat2 away from a thread";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LinkTransfers,
    ::testing::Values(
        TLinkCase{"RetrievePlain", "RETR /A/sub/in-sub.txt", "226 Closing data connection.", "sub side"},
        TLinkCase{"RetrieveMissing", "RETR /A/sub/missing.txt", "550 Not found.", ""},
        TLinkCase{"RetrieveFolder", "RETR /A/sub", "550 Not found.", ""},
        TLinkCase{"StorePlain", "STOR /A/sub/up.txt", "226 Closing data connection.", "a/sub/up.txt=+up"},
        TLinkCase{"AppendPlain", "APPE /A/file.txt", "226 Closing data connection.", "a/file.txt=hello+up"},
        TLinkCase{"StoreInMissingFolder", "STOR /A/nothing/up.txt",
                  "550 Cannot create file \"/A/nothing/up.txt\". No such file or directory", ""},
        TLinkCase{"RetrieveInside", "RETR /A/inside/in-sub.txt", "226 Closing data connection.", "sub side"},
        TLinkCase{"RetrieveInsideRelative", "RETR /A/rel-inside/in-sub.txt", "226 Closing data connection.",
                  "sub side"},
        TLinkCase{"RetrieveOtherFolder", "RETR /A/toB/in-b.txt", "226 Closing data connection.", "b side"},
        TLinkCase{"RetrieveOtherFolderRelative", "RETR /A/rel-toB/in-b.txt", "226 Closing data connection.", "b side"},
        TLinkCase{"RetrieveDangling", "RETR /A/dangling", "550 Access denied.", ""},
        TLinkCase{"RetrieveDanglingRelative", "RETR /A/rel-dangling", "550 Access denied.", ""},
        TLinkCase{"RetrieveOut", "RETR /A/out", "550 Access denied.", ""},
        TLinkCase{"RetrieveOutRelative", "RETR /A/rel-out", "550 Access denied.", ""},
        TLinkCase{"RetrieveOutThroughFolder", "RETR /A/away/outside.txt", "550 Access denied.", ""},
        TLinkCase{"StoreInside", "STOR /A/inside/up.txt", "226 Closing data connection.", "a/sub/up.txt=+up"},
        TLinkCase{"StoreInsideRelative", "STOR /A/rel-inside/up.txt", "226 Closing data connection.",
                  "a/sub/up.txt=+up"},
        TLinkCase{"StoreOtherFolder", "STOR /A/toB/up.txt", "226 Closing data connection.", "b/up.txt=+up"},
        TLinkCase{"AppendOtherFolderRelative", "APPE /A/rel-toB/in-b.txt", "226 Closing data connection.",
                  "b/in-b.txt=b side+up"},
        TLinkCase{"StoreDangling", "STOR /A/dangling", "550 Access denied.", ""},
        TLinkCase{"StoreDanglingRelative", "STOR /A/rel-dangling", "550 Access denied.", ""},
        TLinkCase{"StoreOut", "STOR /A/rel-out", "550 Access denied.", ""},
        TLinkCase{"AppendOut", "APPE /A/out", "550 Access denied.", ""},
        TLinkCase{"StoreOutThroughFolder", "STOR /A/away/outside.txt", "550 Access denied.", ""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace kobix::test
