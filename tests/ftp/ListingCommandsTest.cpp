/*
 * Runs LIST, NLST, MLSD, MLST and STAT end to end on a real loopback control connection with an
 * already authenticated context. The server's listing handler records each call in FCalls, then
 * either throws FRefusal or adds FEntries with one fixed GMT date. Run looks the line up in the
 * command table, substitutes the path-only STAT entry, runs DoCommand and reads the reply off the
 * wire. RunOverPassive also sets up a passive data channel and returns the preliminary reply, the
 * data bytes and the final reply. The cases check 425 without a channel, refusal replies, data
 * content, which path and switches reach the handler, MLST facts, STAT output, name escaping,
 * UTF-8 and BuildListing itself.
 */
#include "ftp/commands/ListingCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ListingTestDates.h"
#include "common/FtpTestClient.h"
#include "ftp/commands/BuildListing.h"
#include "ftp/data/DataChannel.h"
#include "ftp/listing/ListOutput.h"
#include "ftp/server/Errors.h"
#include "ftp/server/FTPServer.h"

namespace kobix::ftp {
namespace {

using test::Date;

// What the listing handler was asked for.
struct THandlerCall {
  std::string Path, Command, Switches;
};

// One entry the fake listing handler delivers.
struct TFakeEntry {
  std::string Name;
  TIdDirItemType Type = ditFile;
  int64_t Size = 0;
  bool SizeAvail = true, ModifiedAvail = true;
};

// A logged-in session on a real loopback control connection, served by an engine whose listing
// handler delivers FEntries (or raises FRefusal). Commands run through the dispatcher's own
// DoCommand with the engine's table entries; the test reads what goes out on the wire.
class ListingCommandsTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order. The client needs the listener's port, and Accept
  // takes the connection the client has already made, so FContext is built on the server side of
  // that connection.
  ListingCommandsTest()
      : FListener(platform::TSocket::Listen("127.0.0.1", 0, 1, true)),
        FClient(FListener.LocalAddress().Port),
        FContext(std::make_unique<TIdFTPServerContext>(FServer, FListener.Accept())),
        FTables(BuildCommandTables()) {
    // Marked as logged in, so the listing commands run without a USER/PASS exchange.
    FContext->FAuthenticated = true;
    FServer.OnListDirectory = [this](TIdFTPServerContext&, const std::string& APath, TIdFTPListOutput& AListing,
                                     const std::string& ACmd, const std::string& ASwitches) {
      // The call is recorded before any refusal, so FCalls shows whether a command reached the
      // handler at all.
      FCalls.push_back({APath, ACmd, ASwitches});
      // The 550 is only the thrown code. The reply tests show LIST, NLST and STAT answer 450 with
      // this text, while MLSD and MLST answer 550.
      if (FRefusal) throw EIdReplyError(550, *FRefusal);
      for (const TFakeEntry& entry : FEntries) {
        TIdFTPListOutputItem& item = AListing.Add();
        item.FileName(entry.Name);
        item.ItemType(entry.Type);
        item.Size(entry.Size);
        item.SizeAvail(entry.SizeAvail);
        item.ModifiedAvail(entry.ModifiedAvail);
        // With this date, MLSD prints "modify=20190115123000" and the long form prints "Jan 15
        // 2019".
        item.FModifiedDateGMT = Date(2019, 1, 15, 12, 30, 0);
      }
    };
    // A copy of the table's STAT entry, so the shared table is left as it is; Run uses the copy
    // whenever the looked-up entry is STAT.
    FSTATEntry = *FTables.Main.FindByName("STAT");
    FSTATEntry.OnCommand = StatWithPath;  // the path form alone
  }

  // Releases the context in the destructor body, before any member is destroyed, including
  // FEntries, FRefusal and FCalls, which the handler uses.
  ~ListingCommandsTest() override { FContext.reset(); }

  test::TReply Run(const std::string& ALine) {
    std::string params;
    // Find splits the line into the matching table entry and its parameter text.
    const TIdCommandHandler* entry = FTables.Main.Find(ALine, params);
    if (entry != nullptr && entry->Command == "STAT") entry = &FSTATEntry;
    EXPECT_NE(entry, nullptr) << ALine;
    if (entry != nullptr) DoCommand(*FContext, *entry, ALine, params);
    return FClient.ReadReply();
  }

  // A channel that is never opened: enough for the commands that stop before the transfer.
  void ArrangeChannel() { FContext->SetDataChannel(std::make_unique<TIdDataChannel>()); }

  // What a listing over a passive data connection gave: the preliminary reply, the bytes on the
  // data connection and the final reply.
  struct TListingRun {
    std::vector<std::string> Preliminary, Final;
    std::string Data;
  };

  // Arranges a passive channel, connects to it first (the connection waits in the backlog until
  // the runner accepts it, on this thread), runs the command and reads the data to its end.
  TListingRun RunOverPassive(const std::string& ALine) {
    TIdDataChannel& channel = NewDataChannel(*FContext, true);
    channel.FListener->BeginListen();
    platform::TSocket data = platform::TSocket::Connect({}, false, channel.FListener->LocalAddress(), nullptr);
    TListingRun run;
    run.Preliminary = Run(ALine).Lines;
    // The whole transfer finished inside Run, so the final reply is already waiting and the data
    // bytes sit in the receive buffer until the loop below reads them.
    run.Final = FClient.ReadReply().Lines;
    char chunk[65536];
    for (;;) {
      // Each wait lasts at most 10000 ms; a timeout or a zero-byte receive (the server closed)
      // ends the read.
      if (platform::WaitReadable(data.Handle(), nullptr, 10000) == platform::TWaitResult::Timeout) break;
      const size_t received = data.Receive(chunk, sizeof chunk);
      if (received == 0) break;
      run.Data.append(chunk, received);
    }
    EXPECT_EQ(FContext->FDataChannel, nullptr) << "the channel goes with the operation";
    return run;
  }

  TIdFTPServer FServer;
  platform::TSocket FListener;
  test::TFtpTestClient FClient;
  std::unique_ptr<TIdFTPServerContext> FContext;
  TIdFTPCommandTables FTables;
  TIdCommandHandler FSTATEntry;
  // The directory "sub" is added before the file "a.txt", so sorted forms list "a.txt" first while
  // MLSD keeps this order.
  std::vector<TFakeEntry> FEntries{{"sub", ditDirectory}, {"a.txt", ditFile, 1234}};
  std::optional<std::string> FRefusal;
  std::vector<THandlerCall> FCalls;
};

// 425 comes both without a channel and when the channel's port was refused, and neither case calls
// the handler. Dropping the channel resets the state for the next line.
TEST_F(ListingCommandsTest, WithoutAUsableChannelTheAnswerIs425AndNothingIsListed) {
  for (const char* line : {"LIST", "NLST -l /x", "MLSD /"}) {
    SCOPED_TRACE(line);
    test::TReply reply = Run(line);
    EXPECT_EQ(reply.Lines, std::vector<std::string>{"425 Can't open data connection."});
    ArrangeChannel();
    FContext->FDataPortDenied = true;  // arranged, but the port was refused
    reply = Run(line);
    EXPECT_EQ(reply.Lines, std::vector<std::string>{"425 Can't open data connection."});
    FContext->FDataPortDenied = false;
    FContext->DropDataChannel();
  }
  EXPECT_TRUE(FCalls.empty());
}

TEST_F(ListingCommandsTest, ARefusalIsTheCommandsExceptionReplyAndDropsTheChannel) {
  struct Case {
    const char* Line;
    const char* Reply;
  };
  for (const Case& c : {Case{"LIST /A/a.txt", "450 Access denied."}, Case{"NLST /A/a.txt", "450 Access denied."},
                        Case{"MLSD /A/a.txt", "550 Access denied."}, Case{"MLST /A/a.txt", "550 Access denied."},
                        Case{"STAT /A/a.txt", "450 Access denied."}}) {
    SCOPED_TRACE(c.Line);
    FRefusal = "Access denied.";
    ArrangeChannel();
    EXPECT_EQ(Run(c.Line).Lines, std::vector<std::string>{c.Reply});
    // MLST and STAT answer on the control connection, so only the data commands must have dropped
    // their channel.
    const bool dataCommand = std::string(c.Line).rfind("MLST", 0) != 0 && std::string(c.Line).rfind("STAT", 0) != 0;
    if (dataCommand) {
      EXPECT_EQ(FContext->FDataChannel, nullptr);
    }
    FContext->DropDataChannel();
  }
  EXPECT_TRUE(FClient.Silent(50));  // in particular no preliminary reply
}

TEST_F(ListingCommandsTest, TheLinesGoOverTheDataConnectionBetween125And226) {
  struct Case {
    const char* Line;
    const char* Preliminary;
    std::string Data;
  };
  // The year form depends on the local offset only through the day, which 12:30 UTC keeps.
  const std::string dirLine = "drw-rw-r--   1 root     root          512 Jan 15  2019 sub\r\n";
  const std::string fileLine = "-rw-rw-r--   1 root     root         1234 Jan 15  2019 a.txt\r\n";
  // Both long forms are sorted with a total line, "-R" leaves NLST in bare-name form, and MLSD
  // keeps the handler's order. Every line ends in CRLF, and the 125 text differs between the long
  // form and the name list.
  const Case cases[] = {
      {"LIST", "125 Opening ASCII mode data connection for /bin/ls.", "total 0\r\n" + fileLine + dirLine},
      {"NLST", "125 Opening ASCII mode data connection for file list.", "a.txt\r\nsub\r\n"},
      {"NLST -l", "125 Opening ASCII mode data connection for /bin/ls.", "total 0\r\n" + fileLine + dirLine},
      {"NLST -R", "125 Opening ASCII mode data connection for /bin/ls.", "a.txt\r\nsub\r\n"},
      {"MLSD", "125 File status okay; about to open data connection.",
       "type=dir;size=0;modify=20190115123000; sub\r\ntype=file;size=1234;modify=20190115123000; a.txt\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const TListingRun run = RunOverPassive(c.Line);
    EXPECT_EQ(run.Preliminary, std::vector<std::string>{c.Preliminary});
    EXPECT_EQ(run.Data, c.Data);
    EXPECT_EQ(run.Final, std::vector<std::string>{"226 Closing data connection."});
  }
  // An empty listing opens and closes the data connection without sending anything.
  FEntries.clear();
  const TListingRun empty = RunOverPassive("NLST");
  EXPECT_EQ(empty.Data, "");
  EXPECT_EQ(empty.Final, std::vector<std::string>{"226 Closing data connection."});
}

TEST_F(ListingCommandsTest, PathsAndSwitchesReachTheHandlerAsProcessed) {
  // Relative paths resolve against "/Music" and always reach the handler ending in "/". A
  // backslash counts as a separator, so "..\\Video" climbs to "/Video/". Extra spaces before a
  // path are dropped while spaces inside it are kept. For MLSD, "-la" is taken as a path.
  FContext->FCurrentDir = "/Music";
  struct Case {
    const char* Line;
    THandlerCall Call;
  };
  const Case cases[] = {
      {"LIST", {"/Music/", "LIST", ""}},
      {"LIST -la", {"/Music/", "LIST", "-la"}},
      {"LIST -la  sub dir", {"/Music/sub dir/", "LIST", "-la"}},
      {"NLST /Video/", {"/Video/", "NLST", ""}},
      {"NLST ..\\Video", {"/Video/", "NLST", ""}},
      {"MLSD -la", {"/Music/-la/", "MLSD", ""}},  // MLSD takes no switches
      {"MLST a.txt", {"/Music/a.txt/", "MLST", ""}},
      {"STAT -la sub", {"/Music/sub/", "STAT", ""}},  // the switches are removed, not applied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    FCalls.clear();
    const std::string line = c.Line;
    // MLST and STAT answer on the control connection and need no data channel.
    if (line.rfind("MLST", 0) == 0 || line.rfind("STAT", 0) == 0)
      Run(line);
    else
      RunOverPassive(line);
    ASSERT_EQ(FCalls.size(), 1u);
    EXPECT_EQ(FCalls[0].Path, c.Call.Path);
    EXPECT_EQ(FCalls[0].Command, c.Call.Command);
    EXPECT_EQ(FCalls[0].Switches, c.Call.Switches);
  }
}

TEST_F(ListingCommandsTest, MLSTAnswersOnTheControlConnectionWithTheSessionsFacts) {
  // With size and date marked as unavailable, only the type fact is printed. By default the
  // session prints type, size and modify; FMLSOpts narrows that to size only, or to the bare name
  // when it is empty.
  FEntries = {{"/", ditDirectory, 0, false, false}};
  EXPECT_EQ(Run("MLST /").Lines, (std::vector<std::string>{"250-Begin", " type=dir; /", "250 End"}));

  FEntries = {{"a.txt", ditFile, 1234}};
  EXPECT_EQ(Run("MLST a.txt").Lines,
            (std::vector<std::string>{"250-Begin", " type=file;size=1234;modify=20190115123000; a.txt", "250 End"}));
  FContext->FMLSOpts = TIdFTPFactOutputs{Size};
  EXPECT_EQ(Run("MLST a.txt").Lines, (std::vector<std::string>{"250-Begin", " size=1234; a.txt", "250 End"}));
  FContext->FMLSOpts = TIdFTPFactOutputs{};
  EXPECT_EQ(Run("MLST a.txt").Lines, (std::vector<std::string>{"250-Begin", " a.txt", "250 End"}));
}

TEST_F(ListingCommandsTest, STATWithAPathWritesThePlainLongFormBetween213Lines) {
  // "-la" and "-T" change nothing here: the dot entries stay hidden and no seconds appear. The
  // same five lines come out for all three forms, and an empty folder still gets "total 0".
  FEntries = {{".", ditDirectory}, {"..", ditDirectory}, {"sub", ditDirectory}, {"a.txt", ditFile, 1234}};
  const std::vector<std::string> expected = {
      "213-File status okay; about to open data connection.",
      "total 0",
      "-rw-rw-r--   1 root     root         1234 Jan 15  2019 a.txt",
      "drw-rw-r--   1 root     root          512 Jan 15  2019 sub",
      "213 End of Status",
  };
  for (const char* line : {"STAT /A", "STAT -la /A", "STAT -T /A"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Run(line).Lines, expected);
  }
  FEntries.clear();
  EXPECT_EQ(Run("STAT /A").Lines, (std::vector<std::string>{"213-File status okay; about to open data connection.",
                                                            "total 0", "213 End of Status"}));
}

TEST_F(ListingCommandsTest, ANameWithALineBreakCannotForgeAReplyOnTheControlConnection) {
  // CR and LF each become "?", so the name stays on one reply line and cannot end the multi-line
  // reply early.
  FEntries = {{"x\r\n250 End\r\n213 Done\nz", ditFile, 1}};
  FContext->FMLSOpts = TIdFTPFactOutputs{};
  EXPECT_EQ(Run("MLST /A/x").Lines, (std::vector<std::string>{"250-Begin", " x??250 End??213 Done?z", "250 End"}));
  const test::TReply stat = Run("STAT /A");
  ASSERT_EQ(stat.Lines.size(), 4u);
  EXPECT_EQ(stat.Lines[2], "-rw-rw-r--   1 root     root            1 Jan 15  2019 x??250 End??213 Done?z");
  EXPECT_EQ(stat.Lines[3], "213 End of Status");
  // Nothing beyond the real "213 End of Status" may follow.
  EXPECT_TRUE(FClient.Silent(50));
}

TEST_F(ListingCommandsTest, NonASCIINamesAreQuestionMarksUnlessTheSessionAskedForUTF8) {
  const std::string korean = "\xEC\x9D\x8C\xEC\x95\x85.mp3";  // two Hangul syllables
  FEntries = {{korean, ditFile, 5}};
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8);
    // The same session flag governs STAT, NLST and MLSD; without it each three-byte syllable
    // becomes a single "?".
    FContext->FNLSTUtf8 = utf8;
    const std::string shown = utf8 ? korean : "??.mp3";
    const test::TReply stat = Run("STAT /A");
    ASSERT_EQ(stat.Lines.size(), 4u);
    EXPECT_EQ(stat.Lines[2], "-rw-rw-r--   1 root     root            5 Jan 15  2019 " + shown);

    EXPECT_EQ(RunOverPassive("NLST").Data, shown + "\r\n");
    EXPECT_EQ(RunOverPassive("MLSD").Data, "type=file;size=5;modify=20190115123000; " + shown + "\r\n");
  }
}

// BuildListing is called directly with a chosen form. The raw switches, dash included, are passed
// to the handler. "a" is a case duplicate of "A" and is dropped everywhere except MLSD. "-a" adds
// the dot entries, "-R" and "-t" do nothing, and NLST with "l" switches to the long form.
TEST_F(ListingCommandsTest, BuildListingChoosesTheFormAndAppliesOnlyTheListLetters) {
  FEntries = {{".", ditDirectory}, {"..", ditDirectory}, {"b", ditFile, 1}, {"A", ditFile, 2}, {"a", ditFile, 3}};
  const std::string dot = "drw-rw-r--   1 root     root          512 Jan 15  2019 .";
  const std::string dotdot = "drw-rw-r--   1 root     root          512 Jan 15  2019 ..";
  const std::string upperA = "-rw-rw-r--   1 root     root            2 Jan 15  2019 A";
  const std::string lowerB = "-rw-rw-r--   1 root     root            1 Jan 15  2019 b";
  struct Case {
    const char* Command;
    const char* Switches;
    TListForm Form;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"LIST", "", TListForm::Long, {"total 0", upperA, lowerB}},  // "a" repeats "A" ignoring case: first wins
      {"LIST", "-l", TListForm::Long, {"total 0", upperA, lowerB}},
      {"LIST", "-a", TListForm::Long, {"total 0", dot, dotdot, upperA, lowerB}},
      {"LIST", "-Rt", TListForm::Long, {"total 0", upperA, lowerB}},
      {"NLST", "", TListForm::Names, {"A", "b"}},
      {"NLST", "-a1", TListForm::Names, {".", "..", "A", "b"}},
      {"NLST", "-la", TListForm::Names, {"total 0", dot, dotdot, upperA, lowerB}},
      {"STAT", "", TListForm::Long, {"total 0", upperA, lowerB}},
      {"MLSD",
       "-la",
       TListForm::Facts,
       {"type=cdir;size=0;modify=20190115123000; .", "type=pdir;size=0;modify=20190115123000; ..",
        "type=file;size=1;modify=20190115123000; b", "type=file;size=2;modify=20190115123000; A",
        "type=file;size=3;modify=20190115123000; a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Command) + " " + c.Switches);
    FCalls.clear();
    // "/A" reaches the handler as "/A/".
    EXPECT_EQ(BuildListing(*FContext, "/A", c.Switches, c.Command, c.Form), c.Lines);
    ASSERT_EQ(FCalls.size(), 1u);
    EXPECT_EQ(FCalls[0].Path, "/A/");
    EXPECT_EQ(FCalls[0].Switches, c.Switches);
  }
  // "-T" puts seconds and the year in the time column. The search starts after the hour, which the
  // earlier comment says can depend on the local offset.
  const std::vector<std::string> withSeconds = BuildListing(*FContext, "/A/", "-T", "LIST", TListForm::Long);
  ASSERT_EQ(withSeconds.size(), 3u);
  EXPECT_NE(withSeconds[1].find(":30:00 2019 A"), std::string::npos) << withSeconds[1];
}

TEST_F(ListingCommandsTest, WithoutAListingHandlerTheListingIsEmpty) {
  // Without a handler the listing is empty: LIST still gives its total line, and MLST gives only
  // the begin and end lines.
  FServer.OnListDirectory = nullptr;
  EXPECT_EQ(BuildListing(*FContext, "/", "", "LIST", TListForm::Long), std::vector<std::string>{"total 0"});
  EXPECT_EQ(Run("MLST /").Lines, (std::vector<std::string>{"250-Begin", "250 End"}));
}

}  // namespace
}  // namespace kobix::ftp
