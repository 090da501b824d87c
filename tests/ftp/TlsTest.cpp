// Explicit FTPS: the security commands with TLS off (as always), on and required; protected data
// connections, which must resume the control connection's TLS session.

#include "LongListing.h"
#include "TlsFtpClient.h"
#include "TransferFixture.h"
#include "common/EncryptedKey.h"
#include "ftp/listing/ListOutput.h"
#include "platform/Tls.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <thread>

namespace kobix::test {
namespace {

// One self-signed certificate for the whole program: made once, as the server makes its own.
std::shared_ptr<platform::TTlsContext> TestTlsContext() {
  static kobix::test::TTempTree folder;
  static std::shared_ptr<platform::TTlsContext> context = [] {
    const platform::TTlsFiles files = platform::ResolveTlsFiles("", "", folder.Path("config"));
    return platform::TTlsContext::FromFiles(files.CertFile, files.KeyFile);
  }();
  return context;
}

class TlsEngine : public ::testing::Test {
 protected:
  void StartWith(ftp::TIdUseTLS AMode, bool AClearAnonymous = false, bool AAllowFreshDataSessions = false,
                 bool AStrictDataSessions = false) {
    Engine.Server().SetTLS({AMode, TestTlsContext(), AClearAnonymous, AAllowFreshDataSessions, AStrictDataSessions});
    Engine.Server().AllowAnonymousLogin = true;
    Engine.Tree.WriteFile("f.bin", Payload);
    Engine.Start();
  }
  std::unique_ptr<TTlsFtpClient> Client(const std::string& AFrom = {}, int AMaxVersion = 0) {
    return std::make_unique<TTlsFtpClient>(Engine.Server().BoundPort(), AFrom, AMaxVersion);
  }
  // AUTH TLS, PBSZ 0, PROT P and a login (the account "user" unless told otherwise), each answered
  // as expected.
  std::unique_ptr<TTlsFtpClient> ProtectedSession(const std::string& AUser = "user", const std::string& AFrom = {},
                                                  int AMaxVersion = 0) {
    auto client = Client(AFrom, AMaxVersion);
    EXPECT_EQ(client->Auth().Code, 234);
    EXPECT_EQ(client->Command("PBSZ 0").Code, 200);
    EXPECT_EQ(client->Command("PROT P").Code, 200);
    EXPECT_EQ(client->Command("USER " + AUser).Code, 331);
    EXPECT_EQ(client->Command(AUser == "anonymous" ? "PASS me@home" : "PASS secret").Code, 230);
    return client;
  }

  const std::string Payload = std::string(300000, 'x') + "end";
  TTransferEngine Engine;
};

// ---- replies, one dialogue per row ----

struct TStep {
  std::string Line;  // "AUTH TLS" also runs the handshake when it is answered 234
  std::string Reply;
};
struct TTlsDialogue {
  std::string Name;
  ftp::TIdUseTLS Mode;
  std::vector<TStep> Steps;
  friend std::ostream& operator<<(std::ostream& AOut, const TTlsDialogue& ACase) { return AOut << ACase.Name; }
};

class TlsReplies : public TlsEngine, public ::testing::WithParamInterface<TTlsDialogue> {};

TEST_P(TlsReplies, AnswerExactly) {
  StartWith(GetParam().Mode);
  auto client = Client();
  for (const TStep& step : GetParam().Steps) {
    const TReply reply =
        step.Line.rfind("AUTH ", 0) == 0 ? client->Auth(step.Line.substr(5)) : client->Command(step.Line);
    EXPECT_EQ(reply.Lines.back(), step.Reply) << step.Line;
  }
}

const TStep Auth{"AUTH TLS", "234 AUTH command OK; starting TLS connection."};
const TStep Pbsz{"PBSZ 0", "200 PBSZ=0"};

INSTANTIATE_TEST_SUITE_P(
    Table, TlsReplies,
    ::testing::Values(
        // With TLS off the security commands answer as they always have, even with a certificate.
        TTlsDialogue{"OffAsAlways",
                     ftp::utNoTLSSupport,
                     {{"AUTH TLS", "500 'AUTH TLS': command not understood."},
                      {"auth ssl", "500 'AUTH ssl': command not understood."},
                      {"PBSZ 0", "500 'PBSZ 0': command not understood."},
                      {"PROT P", "550 \"PROT\" Command not implemented."},
                      {"CCC", "500 'CCC': command not understood."},
                      {"HELP AUTH", "502 Unknown command AUTH."},
                      {"SSCN ON", "550 \"SSCN\" Command not implemented."},
                      {"SSCN", "550 \"SSCN\" Command not implemented."},
                      {"CPSV", "500 'CPSV': command not understood."},
                      {"HELP SSCN", "502 Unknown command SSCN."},
                      {"USER user", "331 User name okay, need password."}}},
        TTlsDialogue{"BeforeAuth",
                     ftp::utUseExplicitTLS,
                     {{"PBSZ 0", "503 PBSZ needs a protected control connection: send AUTH TLS first."},
                      {"PROT P", "503 PROT needs a protected control connection: send AUTH TLS first."},
                      {"CCC", "503 CCC needs a protected control connection: send AUTH TLS first."},
                      {"SSCN ON", "503 SSCN needs a protected control connection: send AUTH TLS first."},
                      {"CPSV", "503 CPSV needs a protected control connection: send AUTH TLS first."},
                      {"HELP SSCN", "214 Syntax: SSCN [ON|OFF]"},
                      {"HELP CPSV", "214 Syntax: CPSV (set server in passive mode with SSL Connect)"},
                      {"AUTH", "501 Syntax: AUTH <sp> mechanism-name"},
                      {"AUTH KERBEROS_V4", "504 AUTH KERBEROS_V4 not supported; use AUTH TLS."},
                      {"USER user", "331 User name okay, need password."},
                      {"HELP AUTH", "214 Syntax: AUTH <sp> mechanism-name"},
                      {"HELP PROT", "214 Syntax: PROT <sp> protection code"},
                      {"HELP CCC", "502 Unknown command CCC."}}},
        TTlsDialogue{"AfterAuth",
                     ftp::utUseExplicitTLS,
                     {Auth,
                      {"AUTH TLS", "503 TLS is already in use on this connection."},
                      {"PROT P", "503 Send PBSZ 0 before PROT."},
                      {"PBSZ x", "501 Syntax: PBSZ <sp> protection buffer size"},
                      {"PBSZ 16384", "200 PBSZ=0"},
                      Pbsz,
                      {"PROT S", "536 Protection level S not supported with TLS; use P or C."},
                      {"PROT E", "536 Protection level E not supported with TLS; use P or C."},
                      {"PROT Q", "504 Unknown protection level Q."},
                      {"PROT", "501 Syntax: PROT <sp> protection code"},
                      {"prot p", "200 Protection level set to P."},
                      {"PROT C", "200 Protection level set to C."},
                      {"CCC", "534 Clearing the control connection is not permitted."},
                      {"SSCN", "200 SSCN:SERVER METHOD"},
                      {"sscn on", "200 SSCN:CLIENT METHOD"},
                      {"SSCN", "200 SSCN:CLIENT METHOD"},
                      {"SSCN MAYBE", "501 Syntax: SSCN [ON|OFF]"},
                      {"SSCN  off ", "200 SSCN:SERVER METHOD"},
                      {"CPSV", "530 Not logged in."},
                      {"USER user", "331 User name okay, need password."},
                      {"PASS secret", "230 User logged in, proceed."}}},
        TTlsDialogue{"SslIsTls", ftp::utUseExplicitTLS, {{"AUTH SSL", Auth.Reply}, Pbsz}},
        TTlsDialogue{"RequireRefusesClearLogin",
                     ftp::utUseRequireTLS,
                     {{"USER user", "530 This server requires TLS: send AUTH TLS before USER."},
                      {"PASS secret", "503 Login with USER first."},
                      {"USER anonymous", "530 This server requires TLS: send AUTH TLS before USER."}}},
        TTlsDialogue{"RequireWantsProtectedData",
                     ftp::utUseRequireTLS,
                     {Auth,
                      Pbsz,
                      {"PROT C", "534 Data connections must be protected on this server: use PROT P."},
                      {"USER user", "331 User name okay, need password."},
                      {"PASS secret", "230 User logged in, proceed."},
                      {"LIST", "521 Data connections must be protected on this server: send PROT P first."},
                      {"RETR /f.bin", "521 Data connections must be protected on this server: send PROT P first."},
                      {"STOR /g.bin", "521 Data connections must be protected on this server: send PROT P first."}}}),
    [](const auto& AInfo) { return AInfo.param.Name; });

TEST_F(TlsEngine, FeatAndHelpNameTheTlsCommandsOnlyWithTls) {
  StartWith(ftp::utUseExplicitTLS);
  auto client = Client();
  const TReply feat = client->Command("FEAT");
  ASSERT_GE(feat.Lines.size(), 4u);
  EXPECT_EQ(feat.Lines[1], " AUTH TLS");
  EXPECT_NE(std::find(feat.Lines.begin(), feat.Lines.end(), " PBSZ"), feat.Lines.end());
  const auto prot = std::find(feat.Lines.begin(), feat.Lines.end(), " PROT");
  ASSERT_NE(prot, feat.Lines.end());
  EXPECT_EQ(*(prot + 1), " REST STREAM");
  EXPECT_EQ(feat.Lines[feat.Lines.size() - 2], " RFC 959 2389 2577 3659 4217");
  const TReply help = client->Command("HELP");
  std::string all;
  for (const auto& line : help.Lines) all += line + "\n";
  for (const char* word : {"AUTH ", "PBSZ ", "PROT "}) EXPECT_NE(all.find(word), std::string::npos) << word;
  EXPECT_EQ(all.find("CCC "), std::string::npos);
}

TEST_F(TlsEngine, ClearAnonymousSessionsMayStayClearWhenAllowed) {
  StartWith(ftp::utUseRequireTLS, true);
  auto client = Client();
  EXPECT_EQ(client->Command("USER user").Code, 530);
  EXPECT_EQ(client->Command("USER anonymous").Code, 331);
  EXPECT_EQ(client->Command("PASS me@home").Code, 230);
  auto data = client->OpenPassive();
  const TReply r = client->Command("RETR /f.bin");
  EXPECT_EQ(r.Code, 150) << r.Lines.back();
  EXPECT_EQ(data->ReadAll(), Payload);
  EXPECT_EQ(client->ReadReply().Code, 226);
}

TEST_F(TlsEngine, ClearTextSentBehindAuthIsDropped) {
  StartWith(ftp::utUseExplicitTLS);
  auto client = Client();
  // A USER smuggled in clear text behind AUTH must not count as a protected command.
  client->Control().Send("AUTH TLS\r\nUSER user\r\n");
  EXPECT_EQ(client->ReadReply().Code, 234);
  client->Control().StartTls(nullptr);
  EXPECT_EQ(client->Command("PASS secret").Lines.back(), "503 Login with USER first.");
}

// A client that stalls in the handshake after AUTH holds its slot no longer than one that never
// logs in: the handshake counts against the login time-out.
TEST_F(TlsEngine, AStalledHandshakeCountsAgainstTheLoginTimeOut) {
  Engine.Server().LoginTimeout = 1;
  StartWith(ftp::utUseExplicitTLS);
  auto client = Client();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client->Command("AUTH TLS").Code, 234);  // and no ClientHello follows
  EXPECT_TRUE(client->ClosedByServer());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the 30 s of a handshake";
  EXPECT_TRUE(WaitForSessions(Engine.Server(), 0));
}

TEST_F(TlsEngine, BrokenHandshakeEndsTheSession) {
  StartWith(ftp::utUseExplicitTLS);
  auto client = Client();
  EXPECT_EQ(client->Command("AUTH TLS").Code, 234);
  client->Control().Send("this is no TLS record\r\n");
  EXPECT_TRUE(client->ClosedByServer());
}

// ---- protected data connections ----

TEST_F(TlsEngine, ListingsDownloadsAndUploadsTravelProtected) {
  StartWith(ftp::utUseRequireTLS);
  auto client = ProtectedSession();
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "MODE Z" : "MODE S");
    EXPECT_EQ(client->Command(deflate ? "MODE Z" : "MODE S").Code, 200);
    auto list = client->OpenPassive();
    EXPECT_EQ(client->Command("LIST").Code / 100, 1);
    list->StartTls(client->Control().Session());
    EXPECT_TRUE(list->Resumed());
    list->ReadAll();
    EXPECT_EQ(client->ReadReply().Code, 226);

    auto down = client->OpenPassive();
    EXPECT_EQ(client->Command("RETR /f.bin").Code, 150);
    down->StartTls(client->Control().Session());
    const std::string received = down->ReadAll();
    EXPECT_EQ(client->ReadReply().Code, 226);
    if (deflate) {
      EXPECT_LT(received.size(), Payload.size());
    } else {
      EXPECT_TRUE(received == Payload);
    }
  }
  EXPECT_EQ(client->Command("MODE S").Code, 200);
  auto up = client->OpenPassive();
  EXPECT_EQ(client->Command("STOR /up.bin").Code, 150);
  up->StartTls(client->Control().Session());
  up->Send(Payload);
  up->Finish();
  EXPECT_EQ(client->ReadReply().Lines.back(), "226 Closing data connection.");
  EXPECT_TRUE(Engine.Tree.ReadFile("up.bin") == Payload);
}

// After CPSV (for its one data connection) and while SSCN is ON the server starts the data
// connection's TLS handshake as the client, as in a transfer between two servers, where the peer
// cannot resume this control connection's session; SSCN OFF returns to the usual side.
TEST_F(TlsEngine, ServerStartsTheDataHandshakeAfterCpsvAndWithSscnOn) {
  StartWith(ftp::utUseRequireTLS);
  auto client = ProtectedSession();
  SSL_CTX* serverSide = TestTlsContext()->Handle();

  auto cpsv = client->OpenClientModePassive();
  ASSERT_EQ(client->Command("RETR /f.bin").Code, 150);
  cpsv->AcceptTls(serverSide, 2);  // a peer that would send session tickets after a TLS 1.3 handshake
  EXPECT_TRUE(cpsv->ReadAll() == Payload);
  EXPECT_EQ(client->ReadReply().Code, 226);

  auto usual = client->OpenPassive();  // EPSV: the server answers the handshake again
  ASSERT_EQ(client->Command("RETR /f.bin").Code, 150);
  usual->StartTls(client->Control().Session());
  EXPECT_TRUE(usual->ReadAll() == Payload);
  EXPECT_EQ(client->ReadReply().Code, 226);

  EXPECT_EQ(client->Command("SSCN ON").Code, 200);
  for (int round = 0; round < 2; ++round) {  // the mode lasts until SSCN OFF
    auto up = client->OpenPassive();
    ASSERT_EQ(client->Command("STOR /sscn.bin").Code, 150);
    up->AcceptTls(serverSide);
    up->Send(Payload);
    up->Finish();
    EXPECT_EQ(client->ReadReply().Lines.back(), "226 Closing data connection.");
    EXPECT_TRUE(Engine.Tree.ReadFile("sscn.bin") == Payload);
  }

  EXPECT_EQ(client->Command("SSCN OFF").Code, 200);
  auto back = client->OpenPassive();
  ASSERT_EQ(client->Command("RETR /sscn.bin").Code, 150);
  back->StartTls(client->Control().Session());
  EXPECT_TRUE(back->Resumed());
  EXPECT_TRUE(back->ReadAll() == Payload);
  EXPECT_EQ(client->ReadReply().Code, 226);
}

// Clients end an upload by closing the data connection, often without reading from it; bytes left
// unread there make that close a reset, and the client's host then throws away upload bytes it has
// not sent yet.
TEST_F(TlsEngine, UploadsClosedWithoutReadingArriveWhole) {
  StartWith(ftp::utUseExplicitTLS);
  auto client = ProtectedSession();
  const std::string upload = std::string(4 << 20, 'u') + "end";
  for (int round = 0; round < 3; ++round) {
    auto up = client->OpenPassive();
    EXPECT_EQ(client->Command("STOR /closed.bin").Code, 150);
    up->StartTls(client->Control().Session());
    EXPECT_TRUE(up->Resumed());
    EXPECT_TRUE(up->Silent(100)) << "the server sent something on an upload's data connection";
    up->Send(upload);
    up.reset();  // closed at once, nothing read
    EXPECT_EQ(client->ReadReply().Lines.back(), "226 Closing data connection.") << round;
    EXPECT_TRUE(Engine.Tree.ReadFile("closed.bin") == upload) << round;
  }
}

// A data connection must resume the session of its own control connection (or of another control
// connection of its login, see below): a fresh handshake, or one that resumes another client's
// session, is refused and gets nothing, unless fresh sessions are allowed (for clients that cannot
// resume).
struct TForeignSession {
  std::string Name;
  bool FromOtherClient;  // resume another session of this server; otherwise none at all
  bool FreshAllowed;
  friend std::ostream& operator<<(std::ostream& AOut, const TForeignSession& ACase) { return AOut << ACase.Name; }
};

class DataSessionCheck : public TlsEngine, public ::testing::WithParamInterface<TForeignSession> {};

TEST_P(DataSessionCheck, ADataConnectionWithoutTheControlSessionIsRefusedUnlessAllowed) {
  StartWith(ftp::utUseExplicitTLS, false, GetParam().FreshAllowed);
  auto victim = ProtectedSession();
  auto other = ProtectedSession("anonymous");   // another login
  EXPECT_EQ(other->Command("NOOP").Code, 200);  // its session (tickets included) is in hand
  auto data = victim->OpenPassive();
  EXPECT_EQ(victim->Command("RETR /f.bin").Code, 150);
  std::string received;
  try {
    data->StartTls(GetParam().FromOtherClient ? other->Control().Session() : nullptr);
    EXPECT_FALSE(data->Resumed());
    received = data->ReadAll();
  } catch (const std::exception&) {
  }
  if (GetParam().FreshAllowed) {
    EXPECT_TRUE(received == Payload);
    EXPECT_EQ(victim->ReadReply().Code, 226);
  } else {
    EXPECT_EQ(received, "");
    EXPECT_EQ(victim->ReadReply().Lines.back(),
              "522 The data connection must resume the TLS session of the control connection.");
  }
  // The session goes on, and its own data connections still work.
  auto own = victim->OpenPassive();
  EXPECT_EQ(victim->Command("RETR /f.bin").Code, 150);
  own->StartTls(victim->Control().Session());
  EXPECT_EQ(own->ReadAll(), Payload);
  EXPECT_EQ(victim->ReadReply().Code, 226);
}

INSTANTIATE_TEST_SUITE_P(Table, DataSessionCheck,
                         ::testing::Values(TForeignSession{"FreshHandshake", false, false},
                                           TForeignSession{"OtherClientsSession", true, false},
                                           TForeignSession{"FreshHandshakeAllowed", false, true},
                                           TForeignSession{"OtherClientsSessionAllowed", true, true}),
                         [](const auto& AInfo) { return AInfo.param.Name; });

// Clients such as rclone keep one TLS session cache for all their connections, so a data
// connection may present the session of a sibling control connection. It is taken when that
// sibling is logged in to the same account from the same address; anyone else still gets 522.
struct TSiblingCase {
  std::string Name;
  int MaxVersion;           // the TLS version the client offers at most
  std::string SiblingUser;  // "user", like the victim, or another account
  std::string SiblingFrom;  // the sibling's address
  bool SiblingLoggedOut;    // REIN after its login
  bool Strict;              // the server asks for the session's own
  bool Taken;
  friend std::ostream& operator<<(std::ostream& AOut, const TSiblingCase& ACase) { return AOut << ACase.Name; }
};

class SiblingSession : public TlsEngine, public ::testing::WithParamInterface<TSiblingCase> {};

TEST_P(SiblingSession, IsTakenOnlyFromTheSameLogin) {
  const TSiblingCase& row = GetParam();
  StartWith(ftp::utUseExplicitTLS, false, false, row.Strict);
  auto client = ProtectedSession("user", "127.0.0.1", row.MaxVersion);
  auto sibling = ProtectedSession(row.SiblingUser, row.SiblingFrom, row.MaxVersion);
  EXPECT_EQ(sibling->Command("NOOP").Code, 200);  // its session (tickets included) is in hand
  if (row.SiblingLoggedOut) {
    EXPECT_EQ(sibling->Command("REIN").Code, 220);
  }
  auto data = client->OpenPassive();
  ASSERT_EQ(client->Command("RETR /f.bin").Code, 150);
  std::string received;
  try {
    data->StartTls(sibling->Control().Session());
    received = data->ReadAll();
  } catch (const std::exception&) {
  }
  if (row.Taken) {
    EXPECT_TRUE(data->Resumed());
    EXPECT_TRUE(received == Payload);
    EXPECT_EQ(client->ReadReply().Code, 226);
  } else {
    EXPECT_EQ(received, "");
    EXPECT_EQ(client->ReadReply().Lines.back(),
              "522 The data connection must resume the TLS session of the control connection.");
  }
  // Its own session still serves it.
  auto own = client->OpenPassive();
  ASSERT_EQ(client->Command("RETR /f.bin").Code, 150);
  own->StartTls(client->Control().Session());
  EXPECT_TRUE(own->ReadAll() == Payload);
  EXPECT_EQ(client->ReadReply().Code, 226);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SiblingSession,
    ::testing::Values(TSiblingCase{"SameLoginTls13", 0, "user", "127.0.0.1", false, false, true},
                      TSiblingCase{"SameLoginTls12", TLS1_2_VERSION, "user", "127.0.0.1", false, false, true},
                      TSiblingCase{"OtherAccount", 0, "anonymous", "127.0.0.1", false, false, false},
                      TSiblingCase{"OtherAccountTls12", TLS1_2_VERSION, "anonymous", "127.0.0.1", false, false, false},
                      TSiblingCase{"OtherAddress", 0, "user", "127.0.0.2", false, false, false},
                      TSiblingCase{"SiblingLoggedOut", 0, "user", "127.0.0.1", true, false, false},
                      TSiblingCase{"StrictTls13", 0, "user", "127.0.0.1", false, true, false},
                      TSiblingCase{"StrictTls12", TLS1_2_VERSION, "user", "127.0.0.1", false, true, false}),
    [](const auto& AInfo) { return AInfo.param.Name; });

TEST(TlsSessionOwnersTest, SameLoginMeansOneAccountFromOneAddressAndStaysBounded) {
  ftp::TIdTlsSessionOwners owners;
  owners.Started("a", "10.0.0.1");
  owners.Started("b", "10.0.0.1");
  owners.Started("c", "10.0.0.2");
  EXPECT_FALSE(owners.SameLogin("a", "b")) << "nobody logged in yet";
  owners.LoggedIn("a", "user u");
  owners.LoggedIn("b", "user u");
  owners.LoggedIn("c", "user u");
  EXPECT_TRUE(owners.SameLogin("a", "b"));
  EXPECT_TRUE(owners.SameLogin("b", "a"));
  EXPECT_FALSE(owners.SameLogin("a", "c")) << "another address";
  EXPECT_FALSE(owners.SameLogin("a", "unknown"));
  owners.LoggedIn("b", "anonymous");
  EXPECT_FALSE(owners.SameLogin("a", "b")) << "another account";
  owners.LoggedIn("b", "");
  EXPECT_FALSE(owners.SameLogin("a", "b"));
  owners.Started("a", "10.0.0.9");  // a tag used again starts afresh
  EXPECT_FALSE(owners.SameLogin("a", "c"));
  for (size_t i = 0; i < ftp::TIdTlsSessionOwners::MaxSessions * 2; ++i) owners.Started(std::to_string(i), "10.0.0.3");
  EXPECT_LE(owners.Count(), ftp::TIdTlsSessionOwners::MaxSessions);
}

TEST_F(TlsEngine, PlainDataConnectionUnderProtPGetsNothing) {
  StartWith(ftp::utUseExplicitTLS);
  auto client = ProtectedSession();
  auto data = client->OpenPassive();
  EXPECT_EQ(client->Command("RETR /f.bin").Code, 150);
  data->Finish();  // a client that never starts TLS on it
  EXPECT_EQ(client->ReadReply().Lines.back(), "522 TLS negotiation on the data connection failed.");
}

// ---- clients that stall in the middle of a protected transfer ----

constexpr size_t LongFileSize = 48 * 1024 * 1024;  // far more than the sockets buffer

// Reads until at least AAtLeast bytes have arrived.
std::string ReadSome(TTlsTestStream& AData, size_t AAtLeast) {
  std::string data;
  char chunk[65536];
  while (data.size() < AAtLeast) {
    const size_t count = AData.Receive(chunk, sizeof chunk);
    if (count == 0) break;
    data.append(chunk, count);
  }
  return data;
}

// Waits (bounded: a guard, not a time limit) until the bytes waiting in the client's receive buffer
// stop growing: the server's sending side is then full and the server waits for room.
void WaitUntilTheServerStalls(const TTlsTestStream& AData) {
  int last = -1, steady = 0;
  for (int i = 0; i < 250 && steady < 5; ++i) {
    int queued = 0;
    ioctl(AData.Socket().Handle(), FIONREAD, &queued);
    steady = queued == last ? steady + 1 : 0;
    last = queued;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

struct TStalledDownload {
  std::string Name;
  bool Protected;       // PROT P; otherwise PROT C: a clear data connection
  std::string Mode;     // MODE S or MODE Z
  std::string Command;  // what fills the data connection
  friend std::ostream& operator<<(std::ostream& AOut, const TStalledDownload& ACase) { return AOut << ACase.Name; }
};

class StalledProtectedDownload : public TlsEngine, public ::testing::WithParamInterface<TStalledDownload> {};

// A client that has stopped reading leaves the server with a full socket buffer in the middle of a
// download: a STAT and then an ABOR are still answered, before the rest could be sent.
TEST_P(StalledProtectedDownload, StatAndAborAreAnsweredWhileTheClientStopsReading) {
  Engine.Tree.WriteFile("long.bin", Pattern(LongFileSize, 3));
  Engine.Server().OnListDirectory = LongListing();
  StartWith(ftp::utUseExplicitTLS);
  auto client = ProtectedSession();
  EXPECT_EQ(client->Command(GetParam().Protected ? "PROT P" : "PROT C").Code, 200);
  EXPECT_EQ(client->Command(GetParam().Mode).Code, 200);
  auto data = client->OpenPassive();
  ASSERT_EQ(client->Command(GetParam().Command).Code / 100, 1);
  if (GetParam().Protected) data->StartTls(client->Control().Session());
  std::string received = ReadSome(*data, 1 << 20);
  WaitUntilTheServerStalls(*data);
  // Nothing more is read from the data connection until both replies of the ABOR have arrived.
  EXPECT_EQ(client->Command("STAT").Lines, (std::vector<std::string>{"211-System status", "211 End of Status"}));
  client->SendLine("ABOR");
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  received += data->ReadAll();
  if (GetParam().Command == "RETR /long.bin" && GetParam().Mode == "MODE S") {
    EXPECT_LT(received.size(), LongFileSize);
    EXPECT_TRUE(received == Pattern(LongFileSize, 3).substr(0, received.size()));
  }
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

// With the stalled-transfer time-out the same transfer ends by itself: 426 and the end of the
// session, without waiting for the client to read what TLS still has to send.
TEST_P(StalledProtectedDownload, EndsWith426WhenNothingMovesForTheTimeOut) {
  Engine.Tree.WriteFile("long.bin", Pattern(LongFileSize, 3));
  Engine.Server().OnListDirectory = LongListing();
  Engine.Server().StallTimeout = 1;
  StartWith(ftp::utUseExplicitTLS);
  auto client = ProtectedSession();
  EXPECT_EQ(client->Command(GetParam().Protected ? "PROT P" : "PROT C").Code, 200);
  EXPECT_EQ(client->Command(GetParam().Mode).Code, 200);
  auto data = client->OpenPassive();
  ASSERT_EQ(client->Command(GetParam().Command).Code / 100, 1);
  if (GetParam().Protected) data->StartTls(client->Control().Session());
  ReadSome(*data, 1 << 20);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client->ReadReply().Lines,
            std::vector<std::string>{"426 No data moved for 1 seconds; closing control connection."});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(client->ClosedByServer());
  EXPECT_TRUE(WaitForSessions(Engine.Server(), 0));
}

INSTANTIATE_TEST_SUITE_P(Table, StalledProtectedDownload,
                         ::testing::Values(TStalledDownload{"Retrieve", true, "MODE S", "RETR /long.bin"},
                                           TStalledDownload{"RetrieveDeflated", true, "MODE Z", "RETR /long.bin"},
                                           TStalledDownload{"List", true, "MODE S", "LIST"},
                                           TStalledDownload{"MachineListing", true, "MODE S", "MLSD"},
                                           TStalledDownload{"ClearRetrieveDeflated", false, "MODE Z", "RETR /long.bin"},
                                           TStalledDownload{"ClearList", false, "MODE S", "LIST"}),
                         [](const auto& AInfo) { return AInfo.param.Name; });

// An uploading client that stops in the middle of a TLS record: the server holds bytes it cannot
// decrypt yet and must not wait for the rest of the record while STAT and ABOR arrive.
TEST_F(TlsEngine, StatAndAborAreAnsweredWhileAnUploadStopsInsideARecord) {
  StartWith(ftp::utUseExplicitTLS);
  auto client = ProtectedSession();
  auto up = client->OpenPassive();
  ASSERT_EQ(client->Command("STOR /half.bin").Code, 150);
  up->StartTls(client->Control().Session());
  const std::vector<std::string> status{"211-System status", "211 End of Status"};
  // Once STAT is answered the server has finished its handshake and waits for the upload's bytes.
  EXPECT_EQ(client->Command("STAT").Lines, status);
  up->SendPartOfRecords(std::string(10000, 'h'), 5000);
  EXPECT_EQ(client->Command("STAT").Lines, status);
  client->SendLine("ABOR");
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  EXPECT_EQ(client->Command("NOOP").Code, 200);
  EXPECT_EQ(Engine.Tree.ReadFile("half.bin"), "");
}

TEST_F(TlsEngine, AnUploadThatStopsInsideARecordEndsWithTheStallTimeOut) {
  Engine.Server().StallTimeout = 1;
  StartWith(ftp::utUseExplicitTLS);
  auto client = ProtectedSession();
  auto up = client->OpenPassive();
  ASSERT_EQ(client->Command("STOR /half.bin").Code, 150);
  up->StartTls(client->Control().Session());
  up->SendPartOfRecords(std::string(10000, 'h'), 5000);
  EXPECT_EQ(client->ReadReply().Lines,
            std::vector<std::string>{"426 No data moved for 1 seconds; closing control connection."});
  EXPECT_TRUE(client->ClosedByServer());
  EXPECT_EQ(Engine.Tree.ReadFile("half.bin"), "");
}

TEST(TlsCertificate, SelfSignedPairIsKeptPrivateAndReused) {
  kobix::test::TTempTree folder;
  const platform::TTlsFiles first = platform::ResolveTlsFiles("", "", folder.Path("cfg"));
  for (const std::string& file : {first.CertFile, first.KeyFile})
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << file;
  const std::string fingerprint = platform::TTlsContext::FromFiles(first.CertFile, first.KeyFile)->Fingerprint();
  EXPECT_EQ(fingerprint.size(), 32u * 3 - 1);
  const platform::TTlsFiles second = platform::ResolveTlsFiles("", "", folder.Path("cfg"));
  EXPECT_EQ(platform::TTlsContext::FromFiles(second.CertFile, second.KeyFile)->Fingerprint(), fingerprint);
  // A named certificate is used as given; a key that does not belong to it is refused.
  kobix::test::TTempTree otherFolder;
  const platform::TTlsFiles other = platform::ResolveTlsFiles("", "", otherFolder.Path("cfg"));
  EXPECT_EQ(platform::ResolveTlsFiles(first.CertFile, "", "/nonexistent").KeyFile, first.CertFile);
  EXPECT_THROW(platform::TTlsContext::FromFiles(first.CertFile, other.KeyFile), platform::ETlsError);
  EXPECT_THROW(platform::TTlsContext::FromFiles(folder.Path("missing.pem"), first.KeyFile), platform::ETlsError);
}

// Standard input holds the pass phrase, as a terminal-less process's would if someone piped it:
// the library's own prompt would read it there and take the key. The server asks nobody.
TEST(TlsCertificate, KeyProtectedByAPassPhraseIsRefusedWithoutAsking) {
  kobix::test::TTempTree folder;
  const platform::TTlsFiles pair = platform::ResolveTlsFiles("", "", folder.Path("cfg"));
  folder.WriteFile("locked-key.pem", EncryptedKey);
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  ASSERT_EQ(write(answer[1], "secret\n", 7), 7);
  close(answer[1]);
  const int savedInput = dup(STDIN_FILENO);
  dup2(answer[0], STDIN_FILENO);
  close(answer[0]);
  std::string error;
  try {
    platform::TTlsContext::FromFiles(pair.CertFile, folder.Path("locked-key.pem"));
  } catch (const platform::ETlsError& e) {
    error = e.what();
  }
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
  EXPECT_NE(error.find("protected by a pass phrase"), std::string::npos) << error;
}

}  // namespace
}  // namespace kobix::test
