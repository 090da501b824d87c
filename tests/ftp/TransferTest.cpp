// Transfers over live data connections: round trips in both connection modes, restart offsets,
// resumed uploads, ABOR and other commands during a transfer, failures to connect, MODE Z.

#include "TransferFixture.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <regex>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace kobix::test {
namespace {

constexpr size_t LongFileSize = 48 * 1024 * 1024;  // far more than the sockets buffer

class TransferEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Engine = new TTransferEngine;
    Engine->Tree.WriteFile("250.bin", Pattern(250));
    Engine->Tree.WriteFile("multi.bin", Pattern(1000000, 2));  // several send blocks
    Engine->Tree.WriteFile("text.txt", "line one\r\nline two\nline three\r\n");
    Engine->Start();
  }
  static void TearDownTestSuite() { delete Engine; }
  // The long file (48 MiB) is written only for the cases that send it, once per run of the suite.
  static void NeedLongFile() {
    if (!Engine->Tree.Exists("long.bin")) Engine->Tree.WriteFile("long.bin", Pattern(LongFileSize, 3));
  }
  static TTransferEngine* Engine;
};

TTransferEngine* TransferEngine::Engine = nullptr;

/// One arranged data connection, passive or active; Open gives the connected socket once the
/// transfer command has been answered with its preliminary reply.
class TDataPort {
 public:
  TDataPort(TFtpTestClient& AClient, bool APassive) : FPassive(APassive) {
    if (APassive)
      FSocket = OpenPassive(AClient);
    else
      FListener = ListenActive(AClient);
  }
  const platform::TSocket& Open() {
    if (!FPassive && !FSocket.IsOpen()) FSocket = FListener.Accept();
    return FSocket;
  }
  void Close() { FSocket.Close(); }

 private:
  bool FPassive;
  platform::TSocket FListener, FSocket;
};

std::string Retrieve(TFtpTestClient& AClient, const std::string& APath, bool APassive = true) {
  TDataPort port(AClient, APassive);
  EXPECT_EQ(AClient.Command("RETR " + APath).Lines[0], "150 File status okay; about to open data connection.");
  const std::string data = ReadAll(port.Open());
  EXPECT_EQ(AClient.ReadReply().Lines[0], "226 Closing data connection.");
  return data;
}

TReply Store(TFtpTestClient& AClient, const std::string& ALine, const std::string& AData, bool APassive = true) {
  TDataPort port(AClient, APassive);
  const TReply preliminary = AClient.Command(ALine);
  EXPECT_EQ(preliminary.Code, 150) << preliminary.Text();
  port.Open().SendAll(AData.data(), AData.size());
  port.Close();
  EXPECT_EQ(AClient.ReadReply().Lines[0], "226 Closing data connection.");
  return preliminary;
}

class RoundTrip : public TransferEngine, public ::testing::WithParamInterface<bool> {};

TEST_P(RoundTrip, FilesTravelByteForByte) {
  const bool passive = GetParam();
  const std::string name = passive ? "p" : "a";
  auto client = Engine->LoggedIn();
  EXPECT_EQ(Retrieve(*client, "/multi.bin", passive), Engine->Tree.ReadFile("multi.bin"));
  EXPECT_EQ(Retrieve(*client, "/250.bin", passive), Pattern(250));

  const std::string upload = Pattern(700000, 4);
  Store(*client, "STOR /" + name + ".bin", upload, passive);
  EXPECT_EQ(Engine->Tree.ReadFile(name + ".bin"), upload);
  Store(*client, "APPE /" + name + ".bin", "tail", passive);
  EXPECT_EQ(Engine->Tree.ReadFile(name + ".bin"), upload + "tail");
  Store(*client, "STOR /" + name + ".bin", "short", passive);  // a plain STOR replaces
  EXPECT_EQ(Engine->Tree.ReadFile(name + ".bin"), "short");
  // Around the piece in which uploads are received while they are small, before a large one
  // moves on through the kernel pipe (which of the two ways a piece takes depends on its timing).
  for (const size_t size : {size_t{0}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{3 * 65536 + 1}}) {
    const std::string body = Pattern(size, 7);
    Store(*client, "STOR /" + name + "-edge.bin", body, passive);
    EXPECT_EQ(Engine->Tree.ReadFile(name + "-edge.bin"), body) << size;
  }
  // Many receive pieces' worth, not a multiple of a memory page.
  const std::string large = Pattern(5 * 1024 * 1024 + 3, 6);
  Store(*client, "STOR /" + name + "-large.bin", large, passive);
  EXPECT_EQ(Engine->Tree.ReadFile(name + "-large.bin"), large);

  const TReply unique = Store(*client, "STOU ignored", "unique body", passive);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(unique.Lines[0], match, std::regex(R"(150 FILE: (Temp[0-9A-F]{8}))")))
      << unique.Lines[0];
  EXPECT_EQ(Engine->Tree.ReadFile(match[1]), "unique body");
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip, ::testing::Values(true, false),
                         [](const auto& AInfo) { return AInfo.param ? "Passive" : "Active"; });

struct TRestCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TRestCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  const char* Offset;
  size_t From;  // the first byte of the 250-byte file that is sent
};

class RestartOffset : public TransferEngine, public ::testing::WithParamInterface<TRestCase> {};

TEST_P(RestartOffset, AppliesToTheNextRetrieveOnly) {
  auto client = Engine->LoggedIn();
  EXPECT_EQ(client->Command(std::string("REST ") + GetParam().Offset).Lines[0],
            "350 Requested file action pending further information.");
  const std::string whole = Pattern(250);
  EXPECT_EQ(Retrieve(*client, "/250.bin"), whole.substr(std::min<size_t>(GetParam().From, 250)));
  EXPECT_EQ(Retrieve(*client, "/250.bin"), whole);
}

INSTANTIATE_TEST_SUITE_P(Table, RestartOffset,
                         ::testing::Values(TRestCase{"Inside", "100", 100}, TRestCase{"AtEnd", "250", 250},
                                           TRestCase{"BeyondEnd", "300", 300}, TRestCase{"NotANumber", "x", 0},
                                           TRestCase{"Blanks", " 10 ", 10}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(TransferEngine, ResumedUploadKeepsTheBytesBeforeTheOffset) {
  auto client = Engine->LoggedIn();
  const std::string original = Pattern(1000, 5);
  Engine->Tree.WriteFile("resume.bin", original);
  client->Command("REST 400");
  Store(*client, "STOR /resume.bin", "NEW-BYTES");
  EXPECT_TRUE(Engine->LastResume);
  // Kept prefix, the new bytes at the offset, and the file ends after them.
  EXPECT_EQ(Engine->Tree.ReadFile("resume.bin"), original.substr(0, 400) + "NEW-BYTES");

  client->Command("REST 409");  // the very end: the upload continues there
  Store(*client, "STOR /resume.bin", "+");
  EXPECT_EQ(Engine->Tree.ReadFile("resume.bin"), original.substr(0, 400) + "NEW-BYTES+");

  Store(*client, "STOR /resume.bin", "whole");
  EXPECT_FALSE(Engine->LastResume);
  EXPECT_EQ(Engine->Tree.ReadFile("resume.bin"), "whole");
}

// A negative offset is refused; an upload may not resume past the end of the file (the gap would
// be zeros nobody sent) nor resume a file that is not there. Nothing is changed or created, and
// the refused offset does not linger for the next transfer.
TEST_F(TransferEngine, RefusedRestartOffsetsChangeNothing) {
  auto client = Engine->LoggedIn();
  EXPECT_EQ(client->Command("REST -5").Lines, std::vector<std::string>{"501 Error in parameters to REST"});
  EXPECT_EQ(Retrieve(*client, "/250.bin"), Pattern(250));

  Engine->Tree.WriteFile("short.bin", "12345");
  EXPECT_EQ(client->Command("REST 6").Code, 350);
  {
    TDataPort port(*client, true);
    EXPECT_EQ(client->Command("STOR /short.bin").Lines,
              std::vector<std::string>{"554 Requested action not taken: invalid REST parameter."});
  }
  EXPECT_EQ(Engine->Tree.ReadFile("short.bin"), "12345");
  EXPECT_EQ(client->Command("REST 2").Code, 350);
  {
    TDataPort port(*client, true);
    EXPECT_EQ(client->Command("STOR /not-there.bin").Code, 550);
  }
  EXPECT_FALSE(Engine->Tree.Exists("not-there.bin"));
  Store(*client, "STOR /short.bin", "new");  // the offset was used up by the refusal
  EXPECT_EQ(Engine->Tree.ReadFile("short.bin"), "new");
}

TEST_F(TransferEngine, OffsetsBeyond2GiBAreKept) {
  constexpr int64_t Offset = 3000000000;  // not a 32-bit number
  auto client = Engine->LoggedIn();
  Engine->Tree.WriteFile("huge.bin", "");
  std::filesystem::resize_file(Engine->Local("/huge.bin"), Offset);  // sparse: nothing is written
  client->Command("REST 3000000000");
  Store(*client, "STOR /huge.bin", "end of a big file");  // sparse: only the tail is written
  EXPECT_EQ(std::filesystem::file_size(Engine->Local("/huge.bin")), static_cast<uintmax_t>(Offset) + 17);
  client->Command("REST 3000000004");
  EXPECT_EQ(Retrieve(*client, "/huge.bin"), "of a big file");
  std::filesystem::remove(Engine->Local("/huge.bin"));
}

TEST_F(TransferEngine, AnnouncedSizeOnlyExtendsAndTheFileEndsAtTheLastByte) {
  auto client = Engine->LoggedIn();
  EXPECT_EQ(client->Command("ALLO 100000").Lines[0], "200 ALLO Command successful.");
  Store(*client, "STOR /allo.bin", "ten bytes!");
  EXPECT_EQ(Engine->Tree.ReadFile("allo.bin"), "ten bytes!");

  const std::string original = Pattern(1000, 6);
  Engine->Tree.WriteFile("allo2.bin", original);
  EXPECT_EQ(client->Command("ALLO 10").Code, 200);
  client->Command("REST 500");
  Store(*client, "STOR /allo2.bin", "xyz");
  EXPECT_EQ(Engine->Tree.ReadFile("allo2.bin"), original.substr(0, 500) + "xyz");
}

// A command while the client is still sending an upload, after ALLO announced far more. ABOR ends
// it, and the file holds exactly the bytes that arrived, in order, with no space reserved past them;
// STAT is answered while the bytes flow, and the upload then ends whole.
enum class TDuringUpload { Abor, Stat };

class UploadWhileSending : public TransferEngine, public ::testing::WithParamInterface<TDuringUpload> {};

TEST_P(UploadWhileSending, CommandIsAnsweredAndTheFileHoldsWhatArrived) {
  constexpr size_t Announced = 256 * 1024 * 1024, Piece = 1024 * 1024, MaxPieces = 200;
  const bool abort = GetParam() == TDuringUpload::Abor;
  const std::string piece = Pattern(Piece, 7);
  auto client = Engine->LoggedIn();
  ASSERT_EQ(client->Command("ALLO " + std::to_string(Announced)).Code, 200);
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("STOR /while-sending.bin").Code, 150);
  std::atomic<size_t> sent{0};
  std::atomic<bool> stop{false}, done{false};
  std::thread sender([&] {
    try {
      // Ends when told to, or at the latest once the server closes the connection.
      for (size_t i = 0; i < MaxPieces && !stop; ++i) {
        data.SendAll(piece.data(), piece.size());
        sent += piece.size();
      }
    } catch (const std::exception&) {
    }
    done = true;
  });
  while (sent < 2 * Piece && !done) std::this_thread::yield();
  if (abort) {
    client->SendLine("ABOR");
    EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
    EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
    data.Shutdown();  // a sender still blocked in a full socket buffer returns
    sender.join();
  } else {
    EXPECT_EQ(client->Command("STAT").Code, 211);
    EXPECT_FALSE(done) << "STAT was answered only after the client had sent everything";
    stop = true;
    sender.join();
    data.Close();
    EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
  }
  EXPECT_EQ(client->Command("NOOP").Code, 200);

  const std::string kept = Engine->Tree.ReadFile("while-sending.bin");
  if (abort)
    EXPECT_LT(kept.size(), MaxPieces * Piece);
  else
    EXPECT_EQ(kept.size(), sent.load());
  for (size_t at = 0; at < kept.size(); at += Piece)
    ASSERT_EQ(kept.compare(at, Piece, piece, 0, std::min(Piece, kept.size() - at)), 0) << "at byte " << at;
  struct stat status {};
  ASSERT_EQ(stat(Engine->Local("/while-sending.bin").c_str(), &status), 0);
  EXPECT_LE(static_cast<size_t>(status.st_blocks) * 512, kept.size() + Piece);
}

INSTANTIATE_TEST_SUITE_P(Commands, UploadWhileSending, ::testing::Values(TDuringUpload::Abor, TDuringUpload::Stat),
                         [](const auto& AInfo) { return AInfo.param == TDuringUpload::Abor ? "Abor" : "Stat"; });

struct TParameterCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TParameterCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  const char* Line;
  const char* Reply;
};

class TransferParameters : public TransferEngine, public ::testing::WithParamInterface<TParameterCase> {};

TEST_P(TransferParameters, AnswerExactly) {
  auto client = Engine->LoggedIn();
  EXPECT_EQ(client->Command(GetParam().Line).Lines[0], GetParam().Reply);
}

INSTANTIATE_TEST_SUITE_P(Table, TransferParameters,
                         ::testing::Values(TParameterCase{"TypeI", "TYPE I", "200 Type set to I."},
                                           TParameterCase{"TypeALowerCase", "type a n", "200 Type set to A."},
                                           TParameterCase{"TypeE", "TYPE E", "200 Ok"},
                                           TParameterCase{"TypeTwoLetters", "TYPE AB", "200 Ok"},
                                           TParameterCase{"StruF", "STRU F", "200 Structure set to F."},
                                           TParameterCase{"StruR", "STRU R", "200 Structure set to R."},
                                           TParameterCase{"ModeS", "MODE S", "200 Mode set to S."},
                                           TParameterCase{"ModeZ", "MODE Z", "200 Mode set to Z."},
                                           TParameterCase{"ModeB", "MODE B", "504 Unimplemented mode."},
                                           TParameterCase{"ModeAlone", "MODE", "200 Ok"},
                                           TParameterCase{"AlloAlone", "ALLO",
                                                          "504 Command not implemented for that parameter."},
                                           TParameterCase{"AlloRecord", "ALLO R 512", "200 ALLO Command successful."},
                                           TParameterCase{"AborIdle", "ABOR", "226 ABOR Command successful."}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(TransferEngine, TypeDoesNotChangeTheBytes) {
  auto client = Engine->LoggedIn();
  client->Command("TYPE A");
  EXPECT_EQ(Retrieve(*client, "/text.txt"), Engine->Tree.ReadFile("text.txt"));
}

TEST_F(TransferEngine, AborAfterPasvClosesTheListener) {
  auto client = Engine->LoggedIn();
  const TReply pasv = client->Command("PASV");
  platform::TSocket waiting = ConnectData(AnnouncedPort(pasv));
  EXPECT_EQ(client->Command("ABOR").Lines[0], "226 Closing data connection.");
  EXPECT_EQ(ReadAll(waiting), "");
  EXPECT_EQ(client->Command("RETR /250.bin").Code, 425);
}

TEST_F(TransferEngine, AborDuringALongRetrieveEndsItWith426) {
  NeedLongFile();
  auto client = Engine->LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("RETR /long.bin").Code, 150);
  ReadSome(data, 1 << 20);
  client->SendLine("ABOR");
  const size_t received = (1 << 20) + ReadAll(data).size();
  EXPECT_LT(received, LongFileSize);
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

// A client that has stopped reading leaves the server with a full socket buffer in the middle of a
// download: a STAT and then an ABOR are still answered, before the rest of the file could be sent.
TEST_F(TransferEngine, StatAndAborAreAnsweredWhileTheClientStopsReading) {
  NeedLongFile();
  auto client = Engine->LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("RETR /long.bin").Code, 150);
  std::string received = ReadSome(data, 1 << 20);
  // Nothing more is read from the data connection until both replies of the ABOR have arrived.
  EXPECT_EQ(client->Command("STAT").Lines, (std::vector<std::string>{"211-System status", "211 End of Status"}));
  client->SendLine("ABOR");
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  received += ReadAll(data);
  EXPECT_LT(received.size(), LongFileSize);
  EXPECT_EQ(received, Pattern(LongFileSize, 3).substr(0, received.size()));
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

// The data connection does not block: while the client pauses, the server waits for room to send
// or bytes to receive, and the transfer then ends whole, in either connection mode. The pauses
// fall in the middle of a download larger than the sockets hold and between the pieces of uploads,
// small ones and ones that go on through the kernel pipe.
class PausingClient : public TransferEngine, public ::testing::WithParamInterface<bool> {};

TEST_P(PausingClient, TransfersWaitForItAndEndWhole) {
  const bool passive = GetParam();
  NeedLongFile();
  auto client = Engine->LoggedIn();
  {
    TDataPort port(*client, passive);
    ASSERT_EQ(client->Command("RETR /long.bin").Code, 150);
    const platform::TSocket& data = port.Open();
    std::string received = ReadSome(data, 1 << 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    received += ReadAll(data);
    EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
    EXPECT_EQ(received.size(), LongFileSize);
    EXPECT_TRUE(received == Pattern(LongFileSize, 3));
  }
  for (const size_t piece : {size_t{1000}, size_t{65536}, size_t{300000}}) {
    SCOPED_TRACE(piece);
    TDataPort port(*client, passive);
    ASSERT_EQ(client->Command("STOR /paused.bin").Code, 150);
    const platform::TSocket& data = port.Open();
    const std::string body = Pattern(3 * piece, 11);
    for (size_t at = 0; at < body.size(); at += piece) {
      data.SendAll(body.data() + at, piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    port.Close();
    EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
    EXPECT_TRUE(Engine->Tree.ReadFile("paused.bin") == body);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PausingClient, ::testing::Values(true, false),
                         [](const auto& AInfo) { return AInfo.param ? "Passive" : "Active"; });

// A line past the bound ends the session with the same 500 reply wherever it is read: while the
// session waits for a command, and while a data operation runs and watches the control connection.
struct TOverlongCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TOverlongCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  // Brings the session to the state the line arrives in; returns the data connection, if any.
  platform::TSocket (*Prepare)(TFtpTestClient& AClient);
};

class OverlongLineTest : public ::testing::TestWithParam<TOverlongCase> {
 protected:
  static void SetUpTestSuite() {
    Engine = new TTransferEngine;
    Engine->Tree.WriteFile("250.bin", Pattern(250));
    Engine->Start();
  }
  static void TearDownTestSuite() { delete Engine; }
  static TTransferEngine* Engine;
};

TTransferEngine* OverlongLineTest::Engine = nullptr;

TEST_P(OverlongLineTest, IsAnsweredAndEndsTheSession) {
  auto client = Engine->LoggedIn();
  platform::TSocket data = GetParam().Prepare(*client);
  client->SendRaw(std::string(ftp::MaxCommandLineLength + 100, 'y'));
  EXPECT_EQ(client->ReadReply().Lines, std::vector<std::string>{"500 Command line too long (more than " +
                                                                std::to_string(ftp::MaxCommandLineLength) +
                                                                " bytes); closing control connection."});
  EXPECT_TRUE(client->ClosedByServer());
}

INSTANTIATE_TEST_SUITE_P(Moments, OverlongLineTest,
                         ::testing::Values(TOverlongCase{"Idle", [](TFtpTestClient&) { return platform::TSocket(); }},
                                           TOverlongCase{"WaitingForThePassiveConnection",
                                                         [](TFtpTestClient& AClient) {
                                                           EXPECT_EQ(AClient.Command("PASV").Code, 227);
                                                           EXPECT_EQ(AClient.Command("RETR /250.bin").Code, 150);
                                                           return platform::TSocket();
                                                         }},
                                           TOverlongCase{"UploadWaitingForData",
                                                         [](TFtpTestClient& AClient) {
                                                           platform::TSocket data = OpenPassive(AClient);
                                                           EXPECT_EQ(AClient.Command("STOR /overlong.bin").Code, 150);
                                                           return data;
                                                         }}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(TransferEngine, OtherCommandsDuringATransferAreAnsweredAfterIt) {
  NeedLongFile();
  auto client = Engine->LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("RETR /long.bin").Code, 150);
  std::string received = ReadSome(data, 1 << 20);
  client->SendLine("NOOP");
  client->SendLine("BOGUS x");
  client->SendLine("PASV");  // arranges the next transfer's channel, which must stay
  received += ReadAll(data);
  EXPECT_EQ(received.size(), LongFileSize);
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
  EXPECT_EQ(client->ReadReply().Lines[0], "200 NOOP Command successful.");
  EXPECT_EQ(client->ReadReply().Lines[0], "500 'BOGUS x': command not understood.");
  const TReply pasv = client->ReadReply();
  ASSERT_EQ(pasv.Code, 227);
  platform::TSocket next = ConnectData(AnnouncedPort(pasv));
  EXPECT_EQ(client->Command("RETR /250.bin").Code, 150);
  EXPECT_EQ(ReadAll(next), Pattern(250));
  EXPECT_EQ(client->ReadReply().Code, 226);
}

TEST_F(TransferEngine, ClientClosingEarlyGets426AndTheSessionGoesOn) {
  NeedLongFile();
  auto client = Engine->LoggedIn();
  {
    platform::TSocket data = OpenPassive(*client);
    ASSERT_EQ(client->Command("RETR /long.bin").Code, 150);
    ReadSome(data, 65536);
  }
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

// A file cut short by someone else while it is being sent: the transfer fails, what was sent stays
// sent, and the session goes on.
TEST_F(TransferEngine, FileCutShortDuringARetrieveGets426AndTheSessionGoesOn) {
  constexpr size_t Size = 16 * 1024 * 1024, CutTo = 4 * 1024 * 1024;
  Engine->Tree.WriteFile("shrinking.bin", Pattern(Size, 5));
  auto client = Engine->LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("RETR /shrinking.bin").Code, 150);
  std::string received = ReadSome(data, 1 << 20);  // the server now waits for room in the socket
  std::filesystem::resize_file(Engine->Local("/shrinking.bin"), CutTo);
  received += ReadAll(data);
  EXPECT_LT(received.size(), Size);
  EXPECT_EQ(received, Pattern(Size, 5).substr(0, received.size()));
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

TEST_F(TransferEngine, PassiveClientFromAnotherAddressIsRefused) {
  auto client = Engine->LoggedIn();
  const TReply pasv = client->Command("PASV");
  platform::TSocket data = ConnectData(AnnouncedPort(pasv), "127.0.0.2");
  ASSERT_EQ(client->Command("RETR /250.bin").Code, 150);
  EXPECT_EQ(client->ReadReply().Lines[0],
            "504 Data port can only be used by the same IP address used by the control connection.");
  EXPECT_EQ(ReadAll(data), "");
  EXPECT_EQ(client->Command("RETR /250.bin").Code, 425);
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

// A client that resets its passive connection before the server has taken it: the connection no
// longer has a peer address, which is a failed transfer, not one from a foreign address.
TEST_F(TransferEngine, PassiveConnectionResetBeforeItIsTakenGets426) {
  auto client = Engine->LoggedIn();
  const uint16_t port = AnnouncedPort(client->Command("PASV"));
  {
    platform::TSocket data = ConnectData(port);
    const linger reset{1, 0};
    setsockopt(data.Handle(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  ASSERT_EQ(client->Command("STOR /reset.bin").Code, 150);
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

TEST_F(TransferEngine, RefusedActiveConnectionEndsTheSession) {
  auto client = Engine->LoggedIn();
  uint16_t port;
  {
    platform::TSocket listener = ListenActive(*client);
    port = listener.LocalAddress().Port;
  }  // nobody listens there any more
  (void)port;
  ASSERT_EQ(client->Command("RETR /250.bin").Code, 150);
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  EXPECT_TRUE(client->ClosedByServer());
}

TEST_F(TransferEngine, MissingFileLeavesNoDataChannel) {
  auto client = Engine->LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  EXPECT_EQ(client->Command("RETR /nothing-here").Code, 550);
  EXPECT_EQ(client->Command("RETR /250.bin").Code, 425);
}

TEST_F(TransferEngine, ActiveConnectionsComeFromPort20OrAHostPort) {
  auto client = Engine->LoggedIn();
  {
    platform::TSocket listener = ListenActive(*client);
    ASSERT_EQ(client->Command("RETR /250.bin").Code, 150);
    platform::TSocket data = listener.Accept();
    const uint16_t from = data.PeerAddress().Port;
    EXPECT_EQ(ReadAll(data), Pattern(250));
    EXPECT_EQ(client->ReadReply().Code, 226);
    bool mayBind20 = true;
    try {
      platform::TSocket probe = platform::TSocket::Listen("127.0.0.2", 20, 1, true);
    } catch (const std::exception&) {
      mayBind20 = false;
    }
    if (mayBind20) {
      EXPECT_EQ(from, 20);
    }
  }
  // With port 20 taken the host picks another one, and the transfer still works.
  std::unique_ptr<platform::TSocket> blocker;
  try {
    blocker = std::make_unique<platform::TSocket>(platform::TSocket::Listen("127.0.0.1", 20, 1, false));
  } catch (const std::exception&) {
  }
  EXPECT_EQ(Retrieve(*client, "/250.bin", false), Pattern(250));
}

TEST_F(TransferEngine, ModeZSendsOneZlibStreamAndInflatesUploads) {
  auto client = Engine->LoggedIn();
  ASSERT_EQ(client->Command("MODE Z").Code, 200);
  const std::string sent = Retrieve(*client, "/multi.bin");
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(sent[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(sent[1]), 0xDA);  // level 7
  EXPECT_EQ(Inflate(sent), Engine->Tree.ReadFile("multi.bin"));
  client->Command("REST 100");
  EXPECT_EQ(Inflate(Retrieve(*client, "/250.bin")), Pattern(250).substr(100));

  const std::string upload = Pattern(600000, 7);
  Store(*client, "STOR /z.bin", Deflate(upload));
  EXPECT_EQ(Engine->Tree.ReadFile("z.bin"), upload);

  // A stream cut short fails the transfer; what was inflated stays.
  const std::string compressed = Deflate(upload, 1);
  TDataPort port(*client, true);
  ASSERT_EQ(client->Command("STOR /cut.bin").Code, 150);
  const std::string half = compressed.substr(0, compressed.size() / 2);
  port.Open().SendAll(half.data(), half.size());
  port.Close();
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  const std::string kept = Engine->Tree.ReadFile("cut.bin");
  EXPECT_GT(kept.size(), 0u);
  EXPECT_EQ(kept, upload.substr(0, kept.size()));

  ASSERT_EQ(client->Command("MODE S").Code, 200);
  EXPECT_EQ(Retrieve(*client, "/250.bin"), Pattern(250));
}

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(TransferEngine, NoDescriptorOutlivesItsTransfer) {
  NeedLongFile();
  {
    auto warm = Engine->LoggedIn();
    Retrieve(*warm, "/250.bin");
  }
  ASSERT_TRUE(WaitForSessions(Engine->Server(), 0));  // its socket is closed: not in the count below
  const size_t before = OpenDescriptors();
  for (int round = 0; round < 5; ++round) {
    auto client = Engine->LoggedIn();
    Retrieve(*client, "/250.bin", round % 2 == 0);
    Store(*client, "STOR /fd.bin", "x", round % 2 == 1);
    { TDataPort unused(*client, true); }
    client->Command("PASV");
    EXPECT_EQ(client->Command("RETR /nothing").Code, 550);  // channel dropped with the refusal
    client->Command("PASV");
    client->Command("PORT 127,0,0,1,4,0");
    {
      platform::TSocket data = OpenPassive(*client);
      client->Command("RETR /long.bin");
      ReadSome(data, 4096);
    }
    client->ReadReply();
    client->Command("QUIT");
  }
  // Session threads finish on their own after QUIT; give them a moment.
  size_t after = OpenDescriptors();
  for (int wait = 0; wait < 50 && after != before; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = OpenDescriptors();
  }
  EXPECT_EQ(after, before);
}

// Engines of their own: a shortened passive wait, and a stop in the middle of transfers.
TEST(TransferLimits, PassiveClientThatNeverConnectsEndsTheSession) {
  TTransferEngine engine;
  engine.Tree.WriteFile("f", "x");
  EXPECT_EQ(engine.Server().PASVAcceptTimeoutMs, 60000);
  engine.Server().PASVAcceptTimeoutMs = 300;
  engine.Start();
  auto client = engine.LoggedIn();
  ASSERT_EQ(client->Command("PASV").Code, 227);
  ASSERT_EQ(client->Command("RETR /f").Code, 150);
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  EXPECT_TRUE(client->ClosedByServer());
}

TEST(TransferLimits, EngineStopEndsWaitingAndBlockedTransfers) {
  TTransferEngine engine;
  engine.Tree.WriteFile("long.bin", Pattern(LongFileSize, 8));
  engine.Tree.WriteFile("other.bin", Pattern(LongFileSize, 9));  // files are held exclusively
  engine.Start();
  auto waiting = engine.LoggedIn();
  ASSERT_EQ(waiting->Command("PASV").Code, 227);
  ASSERT_EQ(waiting->Command("RETR /long.bin").Code, 150);  // nobody connects
  auto blocked = engine.LoggedIn();
  platform::TSocket data = OpenPassive(*blocked);
  ASSERT_EQ(blocked->Command("RETR /other.bin").Code, 150);  // nobody reads
  ReadSome(data, 1024);
  engine.Server().SetActive(false);  // returns only when both session threads have ended
  EXPECT_TRUE(waiting->ClosedByServer());
  EXPECT_TRUE(blocked->ClosedByServer());
}

}  // namespace
}  // namespace kobix::test
