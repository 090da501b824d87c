// Creating, removing, deleting, renaming and sizing entries through a real server: the replies, what
// happens on disk, the login rules and the server's refusals with each command's own error code.

#include "FileServerFixture.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kobix::test {
namespace {

// One row of the change table. operator<< lets gtest name and print a case by Name.
struct TChangeCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TChangeCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  std::string Line;
  int Code;
  std::string Text;
  std::vector<std::string> Present;  // entries (below the tree) that must exist afterwards
  std::vector<std::string> Absent;   // entries that must not
};

class ChangeCommandTest : public ::testing::TestWithParam<TChangeCase> {};

// Each case builds a fresh fixture, so no case sees another's changes to the tree.
TEST_P(ChangeCommandTest, RepliesAndChangesTheTree) {
  TFileServerFixture fixture;
  auto client = fixture.LoggedIn();
  const TReply reply = client->Command(GetParam().Line);
  EXPECT_EQ(reply.Code, GetParam().Code);
  EXPECT_EQ(reply.Text(), GetParam().Text);
  for (const std::string& entry : GetParam().Present) EXPECT_TRUE(fixture.Tree.Exists(entry)) << entry;
  for (const std::string& entry : GetParam().Absent) EXPECT_FALSE(fixture.Tree.Exists(entry)) << entry;
  // outside.txt sits in the tree outside the aliases. Its unchanged content shows that no command
  // reached past an alias.
  EXPECT_EQ(fixture.Tree.ReadFile("outside.txt"), "sentinel");
  EXPECT_EQ(client->Command("NOOP").Code, 200);  // the session goes on
}

// The success text shared by MKD, RMD and DELE rows.
const std::string Done = "Requested file action okay, completed.";

// /A maps to a/ and /B to b/. The X forms answer 551 where the plain command answers 550. ".."
// steps stop at the alias root, so "/A/../../escape" creates a/escape and "/A/../../outside.txt"
// looks for a/outside.txt, which is not there.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeCommandTest,
    ::testing::Values(
        TChangeCase{"MkdNew", "MKD /A/new", 257, Done, {"a/new"}, {}},
        TChangeCase{"MkdCreatesEveryParent", "MKD /A/x/y/z", 257, Done, {"a/x/y/z"}, {}},
        TChangeCase{"MkdExistingSucceeds", "MKD /A/sub", 257, Done, {"a/sub"}, {}},
        TChangeCase{"MkdRelativeToTheRoot", "MKD A/rel", 257, Done, {"a/rel"}, {}},
        TChangeCase{"MkdTrailingSeparator", "MKD /A/trail/", 257, Done, {"a/trail"}, {}},
        TChangeCase{"MkdNameWithSpaces", "MKD /A/two  words ", 257, Done, {"a/two  words "}, {}},
        TChangeCase{"XmkdSameAsMkd", "XMKD /B/made", 257, Done, {"b/made"}, {}},
        TChangeCase{"MkdUnknownAlias", "MKD /Nope/x", 550, "Access denied.", {}, {}},
        TChangeCase{"XmkdRefusalCarries551", "XMKD /Nope/x", 551, "Access denied.", {}, {}},
        TChangeCase{"MkdAtTheRoot", "MKD /newalias", 550, "Access denied.", {}, {}},
        TChangeCase{"MkdParentStepsStayInsideTheAlias", "MKD /A/../../escape", 257, Done, {"a/escape"}, {"escape"}},
        TChangeCase{"RmdFolder", "RMD /A/sub", 250, Done, {"a"}, {"a/sub"}},
        TChangeCase{"RmdOfAFileIsNotFound", "RMD /A/file.txt", 550, "Not found.", {"a/file.txt"}, {}},
        TChangeCase{"XrmdMissingCarries551", "XRMD /A/missing", 551, "Not found.", {}, {}},
        TChangeCase{"DeleFile", "DELE /A/file.txt", 250, Done, {"a/sub"}, {"a/file.txt"}},
        TChangeCase{"DeleOfAFolderIsRefused", "DELE /A/sub", 550, "Is a directory.", {"a/sub"}, {}},
        TChangeCase{"RmdOfAnAliasIsRefused", "RMD /A", 550, "Access denied.", {"a/file.txt", "a/sub"}, {}},
        TChangeCase{"XrmdOfAnAliasCarries551", "XRMD /B", 551, "Access denied.", {"b"}, {}},
        TChangeCase{"DeleOfAnAliasIsRefused", "DELE /A", 550, "Access denied.", {"a/file.txt", "a/sub"}, {}},
        TChangeCase{"DeleMissing", "DELE /A/missing", 550, "Not found.", {"a/file.txt"}, {}},
        TChangeCase{"DeleUnknownAlias", "DELE /Nope/file.txt", 550, "Access denied.", {"a/file.txt"}, {}},
        TChangeCase{"DeleCannotReachOutside", "DELE /A/../../outside.txt", 550, "Not found.", {"outside.txt"}, {}}),
    ::testing::PrintToStringParamName());

// A folder that holds anything is neither deleted by DELE nor removed by RMD, unless the server is
// told to delete whole trees (the old rule, a switch of the settings).
TEST(FileCommandsDelete, FoldersWithContentsStayUnlessRecursiveDeleteIsOn) {
  TFileServerFixture fixture;
  fixture.Tree.WriteFile("a/full/inner/f.txt", "kept");
  auto client = fixture.LoggedIn();
  // The snapshot taken before the commands must match the one taken after, proving the refusals
  // changed nothing.
  const std::string before = fixture.Tree.Snapshot();
  // RMD reports the folder as not empty and DELE reports it as a directory, so they give different
  // texts for the same folder.
  EXPECT_EQ(client->Command("RMD /A/full").Lines, std::vector<std::string>{"550 Directory not empty."});
  EXPECT_EQ(client->Command("XRMD /A/full").Lines, std::vector<std::string>{"551 Directory not empty."});
  EXPECT_EQ(client->Command("DELE /A/full").Lines, std::vector<std::string>{"550 Is a directory."});
  EXPECT_EQ(fixture.Tree.Snapshot(), before);

  // The switch is set on the running server and takes effect for the session already logged in.
  fixture.Server.SetRecursiveDelete(true);
  EXPECT_EQ(client->Command("RMD /A/full/inner").Code, 250);
  EXPECT_FALSE(fixture.Tree.Exists("a/full/inner"));
  EXPECT_EQ(client->Command("DELE /A/full").Code, 250);
  EXPECT_FALSE(fixture.Tree.Exists("a/full"));
  // Even with recursive delete on, the alias root itself is refused.
  EXPECT_EQ(client->Command("DELE /A").Code, 550) << "never the shared folder itself";
  EXPECT_TRUE(fixture.Tree.Exists("a/file.txt"));
}

// On a read-only server every change is refused with the command's own code and nothing moves;
// setting a time is not a change of content and is still served.
TEST(FileCommandsReadOnly, RefusesChangesButSetsTimes) {
  // The fixture is built read-only, so the server refuses changes from the first command.
  TFileServerFixture fixture(/*AReadOnly=*/true);
  const std::string before = fixture.Tree.Snapshot();
  auto client = fixture.LoggedIn();
  // RNFR still answers 350 because it only records the source. The refusal comes at RNTO. SIZE
  // answers "5", the length of "hello".
  const struct {
    const char* Line;
    int Code;
    std::string Text;
  } cases[] = {
      {"MKD /A/new", 550, "Access denied."},
      {"XMKD /A/new", 551, "Access denied."},
      {"RMD /A/sub", 550, "Access denied."},
      {"XRMD /A/sub", 551, "Access denied."},
      {"DELE /A/file.txt", 550, "Access denied."},
      {"RNFR /A/file.txt", 350, "Requested file action pending further information."},
      {"RNTO /A/renamed.txt", 550, "Access denied."},
      {"SIZE /A/file.txt", 213, "5"},
  };
  for (const auto& c : cases) {
    const TReply reply = client->Command(c.Line);
    EXPECT_EQ(reply.Code, c.Code) << c.Line;
    EXPECT_EQ(reply.Text(), c.Text) << c.Line;
  }
  EXPECT_EQ(fixture.Tree.Snapshot(), before);

  // 20200102030405 reads as year, month, day, hour, minute, second, and the file's write time must
  // equal that moment in UTC.
  EXPECT_EQ(client->Command("MFMT 20200102030405 /A/file.txt").Code, 213);
  EXPECT_EQ(WriteTimeOnDisk(fixture.Tree.Path("a/file.txt")), UTC(2020, 1, 2, 3, 4, 5));
}

TEST(FileCommandsRename, RemembersTheSourceUntilTheNextRNFR) {
  TFileServerFixture fixture;
  auto client = fixture.LoggedIn();

  // Nothing remembered yet: the rename starts from an empty path, the virtual root, which is no
  // entry that could be moved.
  const std::string before = fixture.Tree.Snapshot();
  TReply reply = client->Command("RNTO /A/moved.txt");
  EXPECT_EQ(reply.Code, 550);
  EXPECT_EQ(reply.Text(), "Not found.");
  EXPECT_EQ(fixture.Tree.Snapshot(), before);

  reply = client->Command("RNFR /A/file.txt");
  EXPECT_EQ(reply.Code, 350);
  EXPECT_EQ(reply.Text(), "Requested file action pending further information.");
  // The rename moves the file from the a/ folder to the b/ folder.
  reply = client->Command("RNTO /B/moved.txt");  // across two aliases
  EXPECT_EQ(reply.Code, 250);
  EXPECT_EQ(reply.Text(), "Ok");
  EXPECT_FALSE(fixture.Tree.Exists("a/file.txt"));
  EXPECT_EQ(fixture.Tree.ReadFile("b/moved.txt"), "hello");

  // A second RNTO renames from the same source again.
  fixture.Tree.WriteFile("a/file.txt", "second");
  EXPECT_EQ(client->Command("RNTO /A/again.txt").Code, 250);
  EXPECT_EQ(fixture.Tree.ReadFile("a/again.txt"), "second");
  EXPECT_FALSE(fixture.Tree.Exists("a/file.txt"));

  // Now the source is gone, and the same RNTO is refused.
  reply = client->Command("RNTO /A/third.txt");
  EXPECT_EQ(reply.Code, 550);
  EXPECT_EQ(reply.Text(), "Not found.");

  // A relative source is resolved against the working directory when RNFR runs.
  fixture.EnterFolder(*client, "/A");
  // The source is fixed to /A/again.txt when RNFR runs. The later change to /B affects only how
  // RNTO's relative name is resolved.
  EXPECT_EQ(client->Command("RNFR again.txt").Code, 350);
  fixture.EnterFolder(*client, "/B");
  EXPECT_EQ(client->Command("RNTO back.txt").Code, 250);
  EXPECT_EQ(fixture.Tree.ReadFile("b/back.txt"), "second");
  EXPECT_FALSE(fixture.Tree.Exists("a/again.txt"));
}

// RNTO onto an entry that is there: a file or an empty folder is replaced, as clients that upload
// under a temporary name and rename it into place expect; a folder that holds anything is never
// replaced, whatever is moved onto it, and both entries stay as they were.
struct TRenameOverCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TRenameOverCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  std::string From, To;
  int Code;
  std::string Text;
  // Each file is written as "name=content " and each empty folder as "name/ ", in the order of the
  // loop below.
  std::string After;  // the tree below a/ afterwards
};

class FileCommandsRenameOver : public ::testing::TestWithParam<TRenameOverCase> {};

// a/ holds file.txt from the fixture plus a file, an empty folder, a full folder and a folder with
// one file, covering every target kind.
TEST_P(FileCommandsRenameOver, ReplacesOnlyWhatHoldsNothing) {
  TFileServerFixture fixture;
  fixture.Tree.WriteFile("a/other.txt", "other");
  fixture.Tree.MakeFolder("a/empty");
  fixture.Tree.WriteFile("a/full/precious.txt", "precious");
  fixture.Tree.WriteFile("a/src/s.txt", "s");
  auto client = fixture.LoggedIn();
  EXPECT_EQ(client->Command("RNFR " + GetParam().From).Code, 350);
  const TReply reply = client->Command("RNTO " + GetParam().To);
  EXPECT_EQ(reply.Code, GetParam().Code);
  EXPECT_EQ(reply.Text(), GetParam().Text);
  // Each entry that is there: a file with its content, an empty folder with a "/".
  std::string after;
  // Only these paths are checked, in this order. A missing path or a folder that holds something
  // adds nothing, so precious.txt shows up only through its own file. After FileOntoEmptyFolder,
  // "empty" is a regular file and reads "empty=hello".
  for (const std::string name : {"file.txt", "other.txt", "empty", "empty/s.txt", "full/precious.txt", "src/s.txt"}) {
    const std::string path = fixture.Tree.Path("a/" + name);
    if (std::filesystem::is_regular_file(path))
      after += name + "=" + fixture.Tree.ReadFile("a/" + name) + " ";
    else if (platform::IsEmptyFolder(path))
      after += name + "/ ";
  }
  EXPECT_EQ(after, GetParam().After);
}

// The lambda names each instance after its Name field.
INSTANTIATE_TEST_SUITE_P(
    Targets, FileCommandsRenameOver,
    ::testing::Values(TRenameOverCase{"FileOntoFile", "/A/file.txt", "/A/other.txt", 250, "Ok",
                                      "other.txt=hello empty/ full/precious.txt=precious src/s.txt=s "},
                      TRenameOverCase{"FolderOntoEmptyFolder", "/A/src", "/A/empty", 250, "Ok",
                                      "file.txt=hello other.txt=other empty/s.txt=s full/precious.txt=precious "},
                      TRenameOverCase{"FileOntoEmptyFolder", "/A/file.txt", "/A/empty", 250, "Ok",
                                      "other.txt=other empty=hello full/precious.txt=precious src/s.txt=s "},
                      TRenameOverCase{"FolderOntoFullFolder", "/A/src", "/A/full", 550, "Directory not empty.",
                                      "file.txt=hello other.txt=other empty/ full/precious.txt=precious src/s.txt=s "},
                      TRenameOverCase{"FileOntoFullFolder", "/A/file.txt", "/A/full", 550, "Directory not empty.",
                                      "file.txt=hello other.txt=other empty/ full/precious.txt=precious src/s.txt=s "}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Renaming onto the same name in other case is refused as access denied, and the original content
// stays.
TEST(FileCommandsRename, SameNameInOtherCaseIsRefused) {
  TFileServerFixture fixture;
  auto client = fixture.LoggedIn();
  EXPECT_EQ(client->Command("RNFR /A/file.txt").Code, 350);
  const TReply reply = client->Command("RNTO /A/FILE.TXT");
  EXPECT_EQ(reply.Code, 550);
  EXPECT_EQ(reply.Text(), "Access denied.");
  EXPECT_EQ(fixture.Tree.ReadFile("a/file.txt"), "hello");
}

// 70000 bytes checks a size beyond 16 bits. A folder answers 0. "A/file.txt" without a slash
// resolves from the root where a session starts.
TEST(FileCommandsSize, FileFolderMissing) {
  TFileServerFixture fixture;
  fixture.Tree.WriteFile("a/big.bin", std::string(70000, 'x'));
  auto client = fixture.LoggedIn();
  const struct {
    const char* Line;
    int Code;
    std::string Text;
  } cases[] = {
      {"SIZE /A/file.txt", 213, "5"},         {"SIZE /A/big.bin", 213, "70000"},
      {"SIZE A/file.txt", 213, "5"},          {"SIZE /A/sub", 213, "0"},
      {"SIZE /A/missing", 550, "Not found."}, {"SIZE /Nope/file.txt", 550, "Access denied."},
  };
  for (const auto& c : cases) {
    const TReply reply = client->Command(c.Line);
    EXPECT_EQ(reply.Code, c.Code) << c.Line;
    EXPECT_EQ(reply.Text(), c.Text) << c.Line;
  }
}

// Before login: most commands answer 530 and do nothing; DELE and the unserved file actions answer
// 550; COMB is unserved even then; MFF checks its argument first.
TEST(FileCommandsLogin, RepliesBeforeLogin) {
  // Connect gives a session that is greeted but not logged in.
  TFileServerFixture fixture;
  const std::string before = fixture.Tree.Snapshot();
  auto client = fixture.Connect();
  // The reply text that DELE and the unserved file actions give before login.
  const std::string notTaken = "Requested file action not taken.";
  const struct {
    const char* Line;
    int Code;
    std::string Text;
  } cases[] = {
      {"DELE /A/file.txt", 550, notTaken},
      {"RMDA /A/sub", 550, notTaken},
      {"AVBL /A", 550, notTaken},
      {"DSIZ /A", 550, notTaken},
      {"COMB \"x\" 1 2", 550, "\"COMB\" Command not implemented."},
      {"MFF", 501, "Invalid number of arguments MFF"},
      {"MFF Modify=20200102030405; /A/file.txt", 530, "Not logged in."},
      {"MKD /A/new", 530, "Not logged in."},
      {"XMKD /A/new", 530, "Not logged in."},
      {"RMD /A/sub", 530, "Not logged in."},
      {"RNFR /A/file.txt", 530, "Not logged in."},
      {"RNTO /A/renamed.txt", 530, "Not logged in."},
      {"SIZE /A/file.txt", 530, "Not logged in."},
      {"MDTM /A/file.txt", 530, "Not logged in."},
      {"MFMT 20200102030405 /A/file.txt", 530, "Not logged in."},
      {"MFCT 20200102030405 /A/file.txt", 530, "Not logged in."},
      {"SITE UTIME 20200102030405 /A/file.txt", 530, "Not logged in."},
      {"SITE CHMOD 777 /A/file.txt", 530, "Not logged in."},
      {"SITE UMASK", 530, "Not logged in."},
  };
  // The write time is recorded first, so the MFMT, MFCT and SITE UTIME rows can be shown not to
  // have touched the file.
  const platform::TDateTime stamp = WriteTimeOnDisk(fixture.Tree.Path("a/file.txt"));
  // MFF with no argument is rejected with 501 before the login check. With an argument it gets 530
  // like the others.
  for (const auto& c : cases) {
    const TReply reply = client->Command(c.Line);
    EXPECT_EQ(reply.Code, c.Code) << c.Line;
    EXPECT_EQ(reply.Text(), c.Text) << c.Line;
  }
  EXPECT_EQ(fixture.Tree.Snapshot(), before);
  EXPECT_EQ(WriteTimeOnDisk(fixture.Tree.Path("a/file.txt")), stamp);
}

TEST(FileCommandsUnserved, AnswerNotImplementedWithTheirWord) {
  TFileServerFixture fixture;
  auto client = fixture.LoggedIn();
  // Each word is sent with an argument and must answer 550, quoting the word back in the text.
  for (const char* word : {"RMDA", "AVBL", "DSIZ", "COMB"}) {
    const TReply reply = client->Command(std::string(word) + " /A/sub");
    EXPECT_EQ(reply.Code, 550) << word;
    EXPECT_EQ(reply.Text(), "\"" + std::string(word) + "\" Command not implemented.") << word;
  }
  // The argument names an existing folder, and it must still be there afterwards.
  EXPECT_TRUE(fixture.Tree.Exists("a/sub"));
}

// Each line goes through fixture.Site, so only the SITE word and its arguments appear in the
// table.
TEST(FileCommandsSite, AttributesOwnersAndMask) {
  TFileServerFixture fixture;
  auto client = fixture.LoggedIn();
  const struct {
    const char* Line;
    int Code;
    std::string Text;
  } cases[] = {
      {"ATTRIB +R /A/file.txt", 500, "Invalid SITE command."},
      {"CHMOD 777 /A/file.txt", 500, "Invalid SITE command."},
      {"chmod 777 /A/file.txt", 500, "Invalid SITE command."},
      {"UMASK", 550, "\"UMASK\" Command not implemented."},
      {"UMASK 077", 550, "\"UMASK\" Command not implemented."},
      {"CHOWN root /A/file.txt", 200, "Ok"},
      {"CHGRP root /A/file.txt", 200, "Ok"},
  };
  // ATTRIB and CHMOD, in either case, are invalid SITE words. UMASK is unserved with or without an
  // argument. CHOWN and CHGRP answer 200 Ok.
  for (const auto& c : cases) {
    const TReply reply = fixture.Site(*client, c.Line);
    EXPECT_EQ(reply.Code, c.Code) << c.Line;
    EXPECT_EQ(reply.Text(), c.Text) << c.Line;
  }
  // After all the SITE replies, the file's content is still "hello".
  EXPECT_EQ(fixture.Tree.ReadFile("a/file.txt"), "hello");
}

}  // namespace
}  // namespace kobix::test
