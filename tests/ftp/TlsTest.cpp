// Explicit FTPS: the security commands with TLS off (as always), on and required; protected data
// connections, which must resume the control connection's TLS session.

#include "TransferFixture.h"
#include "common/TlsFtpClient.h"
#include "platform/Tls.h"

#include <gtest/gtest.h>

#include <filesystem>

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
  void StartWith(ftp::TIdUseTLS AMode, bool AClearAnonymous = false) {
    Engine.Server().SetTLS({AMode, TestTlsContext(), AClearAnonymous});
    Engine.Server().AllowAnonymousLogin = true;
    Engine.Tree.WriteFile("f.bin", Payload);
    Engine.Start();
  }
  std::unique_ptr<TTlsFtpClient> Client() { return std::make_unique<TTlsFtpClient>(Engine.Server().BoundPort()); }
  // AUTH TLS, PBSZ 0, PROT P and a login, each answered as expected.
  std::unique_ptr<TTlsFtpClient> ProtectedSession() {
    auto client = Client();
    EXPECT_EQ(client->Auth().Code, 234);
    EXPECT_EQ(client->Command("PBSZ 0").Code, 200);
    EXPECT_EQ(client->Command("PROT P").Code, 200);
    EXPECT_EQ(client->Command("USER user").Code, 331);
    EXPECT_EQ(client->Command("PASS secret").Code, 230);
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
                      {"USER user", "331 User name okay, need password."}}},
        TTlsDialogue{"BeforeAuth",
                     ftp::utUseExplicitTLS,
                     {{"PBSZ 0", "503 PBSZ needs a protected control connection: send AUTH TLS first."},
                      {"PROT P", "503 PROT needs a protected control connection: send AUTH TLS first."},
                      {"CCC", "503 CCC needs a protected control connection: send AUTH TLS first."},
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

// A data connection must resume the control connection's own session: a fresh handshake, or one
// that resumes another client's session, is refused and gets nothing.
struct TForeignSession {
  std::string Name;
  bool FromOtherClient;  // resume another session of this server; otherwise none at all
  friend std::ostream& operator<<(std::ostream& AOut, const TForeignSession& ACase) { return AOut << ACase.Name; }
};

class DataSessionCheck : public TlsEngine, public ::testing::WithParamInterface<TForeignSession> {};

TEST_P(DataSessionCheck, RefusesADataConnectionWithoutTheControlSession) {
  StartWith(ftp::utUseExplicitTLS);
  auto victim = ProtectedSession();
  auto other = ProtectedSession();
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
  EXPECT_EQ(received, "");
  EXPECT_EQ(victim->ReadReply().Lines.back(),
            "522 The data connection must resume the TLS session of the control connection.");
  // The session goes on, and its own data connections still work.
  auto own = victim->OpenPassive();
  EXPECT_EQ(victim->Command("RETR /f.bin").Code, 150);
  own->StartTls(victim->Control().Session());
  EXPECT_EQ(own->ReadAll(), Payload);
  EXPECT_EQ(victim->ReadReply().Code, 226);
}

INSTANTIATE_TEST_SUITE_P(Table, DataSessionCheck,
                         ::testing::Values(TForeignSession{"FreshHandshake", false},
                                           TForeignSession{"OtherClientsSession", true}),
                         [](const auto& AInfo) { return AInfo.param.Name; });

TEST_F(TlsEngine, PlainDataConnectionUnderProtPGetsNothing) {
  StartWith(ftp::utUseExplicitTLS);
  auto client = ProtectedSession();
  auto data = client->OpenPassive();
  EXPECT_EQ(client->Command("RETR /f.bin").Code, 150);
  data->Finish();  // a client that never starts TLS on it
  EXPECT_EQ(client->ReadReply().Lines.back(), "522 TLS negotiation on the data connection failed.");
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

}  // namespace
}  // namespace kobix::test
