#include "settings/PasswordProtection.h"

#include <gtest/gtest.h>

namespace kobix::settings {
namespace {

TEST(PasswordProtectionTest, PasswordsRoundTripInWholeBlocksOfUpperCaseHex) {
  struct Row {
    std::string Password;
    size_t HexLength;
  };
  const Row rows[] = {
      {"", 0},
      {"a", 32},
      {"exactly16bytes!!", 32},
      {"seventeen bytes!!", 64},
      {"thirty-two bytes long, exactly!!", 64},
      {"비밀번호", 32},              // 12 bytes of UTF-8
      {"한글 비밀번호 입니다", 64},  // 27 bytes
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Password);
    const std::string stored = EncryptPassword(row.Password);
    EXPECT_EQ(stored.size(), row.HexLength);
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stored;
    EXPECT_EQ(EncryptPassword(row.Password), stored) << "no random element";
    EXPECT_EQ(DecryptPassword(stored), row.Password);
  }
  EXPECT_EQ(DecryptPassword(""), "");
}

TEST(PasswordProtectionTest, HexIsUpperCaseOutAndEitherCaseIn) {
  const std::string bytes("\x00\x01\x7f\x80\xab\xff", 6);
  EXPECT_EQ(StringToHex(bytes), "00017F80ABFF");
  EXPECT_EQ(HexToString("00017f80aBfF"), bytes);
  const std::string stored = EncryptPassword("lower case too");
  std::string lower = stored;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(DecryptPassword(lower), "lower case too");
}

// A stored text this program did not write: a last single digit is dropped and a pair that is not
// two hex digits gives no byte, so the well-formed pairs decrypt as they would alone.
TEST(PasswordProtectionTest, MalformedHexDecryptsWhatItsWellFormedPairsGive) {
  struct Row {
    const char* Text;
    std::string Bytes;
  };
  const Row rows[] = {
      {"414", "A"},
      {"41G242", "AB"},
      {"4 4142", "AB"},
      {"GG", ""},
      {"4", ""},
      {"41-", "A"},
      {"0x41", "A"},
      {"\xc3\xa9"
       "41",
       "A"},
  };
  for (const Row& row : rows) EXPECT_EQ(HexToString(row.Text), row.Bytes) << row.Text;

  const std::string stored = EncryptPassword("secret");
  EXPECT_EQ(DecryptPassword(stored + "7"), "secret");
  EXPECT_EQ(DecryptPassword(stored.substr(0, 16) + "zz" + stored.substr(16)), "secret");
  // Fewer bytes than a block, or any text at all: some password, never a crash.
  for (const std::string& text :
       {stored.substr(0, 10), std::string("xyz"), std::string(1001, 'F'), std::string("\0\0", 2)})
    EXPECT_LE(DecryptPassword(text).size(), 16 * (text.size() / 32 + 1));
}

TEST(PasswordProtectionTest, OnlyTheFirst32BytesOfKeyMaterialCount) {
  const std::string material = BuildPasswordKey();
  ASSERT_EQ(material.size() % 16, 0u);
  const std::string longer = std::string(32, 'k') + "these bytes are ignored";
  EXPECT_EQ(EncryptString("data", longer), EncryptString("data", longer.substr(0, 32)));
  EXPECT_NE(EncryptString("data", longer), EncryptString("data", longer.substr(0, 31)));
  const std::string fortyEight(48, 'q');
  EXPECT_EQ(EncryptString("data", fortyEight), EncryptString("data", fortyEight.substr(0, 32)));
  // A shorter key is filled with zero bytes.
  EXPECT_EQ(EncryptString("data", "short"), EncryptString("data", std::string("short") + std::string(27, '\0')));
}

}  // namespace
}  // namespace kobix::settings
