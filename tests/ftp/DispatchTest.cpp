// Command dispatch over a real loopback connection: matching, unknown commands, Telnet sequences,
// the table's fixed replies and the line bound.

#include "EngineFixture.h"

#include <gtest/gtest.h>

namespace kobix::test {
namespace {

// Sent goes out through SendRaw unchanged, so embedded CR, LF, NUL and escape bytes reach the
// server exactly as written.
struct TLineCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TLineCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  std::string Sent;   // raw bytes, CR LF included
  std::string Reply;  // the whole first reply line
};

// Each case opens a fresh connection and never logs in, which is why the guarded commands in the
// table answer 530.
class DispatchTest : public TSharedEngineTest<DispatchTest, TLineCase> {};

TEST_P(DispatchTest, AnswersTheLine) {
  auto client = Engine->Connect();
  client->SendRaw(GetParam().Sent);
  EXPECT_EQ(client->ReadLine(), GetParam().Reply);
}

// Kept as a one-byte string so it can be concatenated with the other escape bytes in the cases
// below.
const std::string IAC = "\xff";

// The table covers how a line becomes a reply. Only the command word is upper-cased, unless the
// line starts with a blank, and then the whole line is. Stray CR, LF and NUL inside a line show as
// '?', so the reply stays one line. An empty line gets no reply, so the first reply is NOOP's.
// After the interrupt sequence, the two letters sent before it are not part of the command, which
// is read as ABOR alone. A doubled escape byte counts as one character, sent in its two-byte UTF-8
// form. Bytes that are not valid UTF-8 are taken one character per byte and re-encoded.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatchTest,
    testing::Values(
        TLineCase{"NoopLowerCase", "noop\r\n", "200 NOOP Command successful."},
        TLineCase{"NoopTrailingSpace", "NOOP \r\n", "200 NOOP Command successful."},
        TLineCase{"UnknownWithParameter", "foo bar\r\n", "500 'FOO bar': command not understood."},
        TLineCase{"UnknownAlone", "foo\r\n", "500 'FOO': command not understood."},
        TLineCase{"LeadingBlankUpperCasesAll", " foo bar\r\n", "500 ' FOO BAR': command not understood."},
        TLineCase{"TabDoesNotDelimit", "USER\tname\r\n", "500 'USER\tname': command not understood."},
        TLineCase{"BareLFIsPartOfTheLineNotOfTheReply", "NOOP\nNOOP\r\n", "500 'NOOP?NOOP': command not understood."},
        TLineCase{"BareCRIsPartOfTheLineNotOfTheReply", "NO\rOP\r\n", "500 'NO?OP': command not understood."},
        TLineCase{"CRLFInsideTheLineDoesNotEndTheReply", std::string("A\r\0\n226 B\r\n", 11),
                  "500 'A??226 B': command not understood."},
        TLineCase{"EmptyLineGetsNoAnswer", "\r\nNOOP\r\n", "200 NOOP Command successful."},
        TLineCase{"InterruptThenAbort", "xx" + IAC + "\xf4" + IAC + "\xf2" + "ABOR\r\n", "530 Not logged in."},
        TLineCase{"DoubledIACIsOneCharacter", "A" + IAC + IAC + "\r\n", "500 'A\xc3\xbf': command not understood."},
        TLineCase{"UTF8LineIsReadAsUTF8", "\xea\xb0\x80\r\n", "500 '\xea\xb0\x80': command not understood."},
        TLineCase{"OtherEightBitLineIsReadAsLatin1", "\xb0\xa1\r\n", "500 '\xc2\xb0\xc2\xa1': command not understood."},
        TLineCase{"AcctIsUnimplemented", "ACCT x\r\n", "502 \"ACCT\" Command not implemented."},
        TLineCase{"MailIsUnimplemented", "MRCP\r\n", "502 \"MRCP\" Command not implemented."},
        TLineCase{"AuthIsNotUnderstood", "auth TLS\r\n", "500 'AUTH TLS': command not understood."},
        TLineCase{"HostIsNotUnderstood", "host example\r\n", "500 'HOST example': command not understood."},
        TLineCase{"ProtIsNotImplemented", "PROT P\r\n", "550 \"PROT\" Command not implemented."},
        TLineCase{"GuardedBeforeLogin", "CWD /\r\n", "530 Not logged in."},
        TLineCase{"ReinBeforeLogin", "REIN\r\n", "530 Not logged in."},
        TLineCase{"PassBeforeUser", "PASS x\r\n", "503 Login with USER first."},
        TLineCase{"ClntBeforeLogin", "CLNT curl\r\n", "200 Noted."}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Each three-byte option request gets a three-byte refusal carrying the same option byte and no
// reply line. The NOOP that follows shows that nothing stray was queued ahead of its 200.
TEST(DispatchOptionTest, TelnetOptionsAreRefusedWithoutALine) {
  TEngineFixture engine;
  engine.Start();
  auto client = engine.Connect();
  client->SendRaw("\xff\xfb\x01");
  EXPECT_EQ(client->ReadBytes(3), "\xff\xfe\x01");
  client->SendRaw("\xff\xfd\x01");
  EXPECT_EQ(client->ReadBytes(3), "\xff\xfc\x01");
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

TEST(GreetingTest, KoreanGreetingGoesOutInUTF8) {
  TEngineFixture engine;
  engine.Server().OnGreeting = [](ftp::TIdFTPServerContext&, ftp::TIdReply& AGreeting) {
    // The greeting text is set as UTF-8 bytes, and the reply must carry them unchanged after the
    // 220 code.
    AGreeting.SetText("\xEC\x95\x88\xEB\x85\x95");
  };
  engine.Start();
  TFtpTestClient client(engine.Port());
  EXPECT_EQ(client.ReadReply().Lines, std::vector<std::string>{"220 \xEC\x95\x88\xEB\x85\x95"});
}

TEST(GreetingTest, EmptyGreetingIsCompletedWithOk) {
  TEngineFixture engine;
  engine.Start();
  // No greeting handler is set here, so the empty text is replaced with "Ok".
  TFtpTestClient client(engine.Port());
  EXPECT_EQ(client.ReadReply().Lines, std::vector<std::string>{"220 Ok"});
}

TEST(GreetingTest, GreetingEventGivesMultiLineReply) {
  TEngineFixture engine;
  // A newline in the text splits the reply: every line but the last starts with "220-", and the
  // last with "220 ".
  engine.Server().OnGreeting = [](ftp::TIdFTPServerContext&, ftp::TIdReply& AReply) { AReply.SetText("Hello\nWorld"); };
  engine.Start();
  TFtpTestClient client(engine.Port());
  EXPECT_EQ(client.ReadReply().Lines, (std::vector<std::string>{"220-Hello", "220 World"}));
}

TEST(LineBoundTest, LongLinesAreServedOverlongOnesEndTheSession) {
  TEngineFixture engine;
  engine.Start();
  auto other = engine.Connect();
  auto client = engine.Connect();
  // An 8192-character argument is still under the bound and is served normally.
  EXPECT_EQ(client->Command("NOOP " + std::string(8192, 'x')).Code, 200);
  // No line end is sent, so the session ends on length alone. The reply is 500 with "too long",
  // and the connection is closed, while the other session opened earlier still answers NOOP.
  client->SendRaw(std::string(ftp::MaxCommandLineLength + 100, 'y'));
  const auto reply = client->ReadReply();
  EXPECT_EQ(reply.Code, 500);
  EXPECT_NE(reply.Text().find("too long"), std::string::npos);
  EXPECT_TRUE(client->ClosedByServer());
  EXPECT_EQ(other->Command("NOOP").Code, 200);
}

TEST(QuitTest, QuitAnswersAndCloses) {
  TEngineFixture engine;
  engine.Start();
  auto client = engine.Connect();
  // QUIT gets a single 221 line, and then the server closes the connection.
  EXPECT_EQ(client->Command("QUIT").Lines, std::vector<std::string>{"221 Goodbye."});
  EXPECT_TRUE(client->ClosedByServer());
}

}  // namespace
}  // namespace kobix::test
