// Local names as clients see and send them: UTF-8 names pass unchanged, a name that is no UTF-8 on
// disk (CP949 here) is listed with each byte as one ISO-8859-1 character and reached by that text,
// and names holding a line break stay out of every listing.

#include "FileServerFixture.h"
#include "common/DataConnection.h"
#include "service/LocalNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kobix::test {
namespace {

const std::string KoreanUtf8 = "\xED\x95\x9C\xEA\xB8\x80.txt";  // 한글.txt
const std::string Cp949Bytes = "\xB0\xA1.txt";                  // 가.txt in CP949
const std::string Cp949Shown = "\xC2\xB0\xC2\xA1.txt";          // the same bytes, one character each: °¡.txt

TEST(LocalNames, ShownTextOfALocalName) {
  EXPECT_EQ(service::LocalNameToText("plain.txt"), "plain.txt");
  EXPECT_EQ(service::LocalNameToText(KoreanUtf8), KoreanUtf8);
  EXPECT_EQ(service::LocalNameToText(Cp949Bytes), Cp949Shown);
  EXPECT_EQ(service::LocalNameToText("\xED\x95"), "\xC3\xAD\xC2\x95");  // a cut UTF-8 character is bytes too
}

class LocalNamesServed : public ::testing::Test {
 protected:
  LocalNamesServed() {
    Fixture.Tree.WriteFile("a/names/" + KoreanUtf8, "utf-8");
    Fixture.Tree.WriteFile("a/names/" + Cp949Bytes, "cp949");
    Fixture.Tree.MakeFolder("a/names/\xC7\xD1");  // 한 in CP949, a folder
    Fixture.Tree.WriteFile("a/names/\xC7\xD1/inner.txt", "inside");
    Fixture.Tree.WriteFile("a/names/line\nbreak.txt", "x");
    Fixture.Tree.WriteFile("a/names/carriage\rreturn.txt", "x");
  }

  std::vector<std::string> Listing(TFtpTestClient& AClient, const std::string& ACommand) {
    platform::TSocket data = ConnectPassive(AClient);
    EXPECT_LT(AClient.Command(ACommand).Code, 200);
    std::string bytes = ReadAll(data);
    EXPECT_EQ(AClient.ReadReply().Code, 226);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(bytes.substr(start, end - start));
    return lines;
  }

  std::string Retrieve(TFtpTestClient& AClient, const std::string& APath) {
    platform::TSocket data = ConnectPassive(AClient);
    const TReply reply = AClient.Command("RETR " + APath);
    if (reply.Code != 150) return "refused: " + reply.Lines[0];
    std::string bytes = ReadAll(data);
    EXPECT_EQ(AClient.ReadReply().Code, 226);
    return bytes;
  }

  TFileServerFixture Fixture;
};

TEST_F(LocalNamesServed, NamesAreListedInUTF8AndLineBreaksLeftOut) {
  auto client = Fixture.LoggedIn();
  std::vector<std::string> names = Listing(*client, "NLST /A/names");
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {Cp949Shown, "\xC3\x87\xC3\x91", KoreanUtf8};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const char* command : {"LIST /A/names", "MLSD /A/names"}) {
    const std::vector<std::string> lines = Listing(*client, command);
    std::string all;
    for (const std::string& line : lines) all += line + "|";
    EXPECT_NE(all.find(" " + Cp949Shown + "|"), std::string::npos) << command << ": " << all;
    EXPECT_NE(all.find(" " + KoreanUtf8 + "|"), std::string::npos) << command << ": " << all;
    EXPECT_EQ(all.find("break"), std::string::npos) << command << ": " << all;
    EXPECT_EQ(all.find("return"), std::string::npos) << command << ": " << all;
  }
}

// Every command that names a file reaches the byte-named one by its shown text.
TEST_F(LocalNamesServed, TheShownTextReachesANameThatIsNoUTF8) {
  auto client = Fixture.LoggedIn();
  EXPECT_EQ(Retrieve(*client, "/A/names/" + Cp949Shown), "cp949");
  EXPECT_EQ(Retrieve(*client, "/A/names/" + KoreanUtf8), "utf-8");
  EXPECT_EQ(client->Command("SIZE /A/names/" + Cp949Shown).Lines[0], "213 5");
  EXPECT_EQ(client->Command("MLST /A/names/" + Cp949Shown).Lines[1].substr(0, 16), " type=file;size=");
  EXPECT_EQ(client->Command("CWD /A/names/\xC3\x87\xC3\x91").Code, 250);
  EXPECT_EQ(Retrieve(*client, "inner.txt"), "inside");
  EXPECT_EQ(client->Command("CWD /A/names").Code, 250);
  EXPECT_EQ(client->Command("RNFR " + Cp949Shown).Code, 350);
  EXPECT_EQ(client->Command("RNTO renamed.txt").Code, 250);
  EXPECT_EQ(Fixture.Tree.ReadFile("a/names/renamed.txt"), "cp949");
  EXPECT_EQ(client->Command("DELE \xC3\x87\xC3\x91/inner.txt").Code, 250);
  EXPECT_FALSE(Fixture.Tree.Exists("a/names/\xC7\xD1/inner.txt"));
}

// When both spellings exist, the UTF-8 one is the one named; a new name is created as typed.
TEST_F(LocalNamesServed, TheUTF8SpellingWinsAndNewNamesAreStoredAsTyped) {
  Fixture.Tree.WriteFile("a/names/" + Cp949Shown, "utf-8 twin");
  auto client = Fixture.LoggedIn();
  EXPECT_EQ(Retrieve(*client, "/A/names/" + Cp949Shown), "utf-8 twin");
  platform::TSocket data = ConnectPassive(*client);
  ASSERT_EQ(client->Command("STOR /A/names/\xC2\xB3\xC2\xAA.txt").Code, 150);
  data.SendAll("new", 3);
  data.Close();
  EXPECT_EQ(client->ReadReply().Code, 226);
  EXPECT_EQ(Fixture.Tree.ReadFile("a/names/\xC2\xB3\xC2\xAA.txt"), "new");
  EXPECT_FALSE(Fixture.Tree.Exists("a/names/\xB3\xAA.txt"));
}

}  // namespace
}  // namespace kobix::test
