#include "platform/QrCode.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/QrReader.h"

// QR codes as libqrencode makes them: the smallest symbol that holds the text, the finder patterns
// in three corners, nothing dark outside, and a reader gets the text back.

namespace kobix::platform {
namespace {

constexpr int QuietZone = 4;

std::vector<std::string> Rows(const TQrCode& ACode) {
  std::vector<std::string> rows;
  for (int y = -QuietZone; y < ACode.Size() + QuietZone; ++y) {
    std::string row;
    for (int x = -QuietZone; x < ACode.Size() + QuietZone; ++x) row += ACode.Dark(x, y) ? '#' : ' ';
    rows.push_back(row);
  }
  return rows;
}

// The 7 by 7 finder pattern at AX, AY: a dark ring, a light ring, a dark 3 by 3 centre.
bool FinderAt(const TQrCode& ACode, int AX, int AY) {
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      const int ring = std::min(std::min(x, y), std::min(6 - x, 6 - y));
      if (ACode.Dark(AX + x, AY + y) != (ring != 1)) return false;
    }
  return true;
}

TEST(QrCodeTest, SymbolsHoldTheirTextAndAReaderGetsItBack) {
  struct Row {
    std::string Text;
    int Size;  // modules per side of the smallest symbol with medium error correction
  };
  const Row rows[] = {
      {"ftp://192.0.2.2:2121/", 25},
      {"ftp://192.168.100.200:65535/", 29},
      {"ftp://[2001:db8:1234:5678:9abc:def0:1234:5678]:2121/", 33},
      {"ftp://10.0.0.1:21/" + std::string(150, 'a'), 53},
  };
  for (const Row& row : rows) {
    const TQrCode code = TQrCode::Encode(row.Text);
    EXPECT_EQ(code.Size(), row.Size) << row.Text;
    EXPECT_TRUE(FinderAt(code, 0, 0)) << row.Text;
    EXPECT_TRUE(FinderAt(code, code.Size() - 7, 0)) << row.Text;
    EXPECT_TRUE(FinderAt(code, 0, code.Size() - 7)) << row.Text;
    EXPECT_FALSE(FinderAt(code, code.Size() - 7, code.Size() - 7)) << row.Text;
    for (int i = -1; i <= code.Size(); ++i) {
      EXPECT_FALSE(code.Dark(i, -1));
      EXPECT_FALSE(code.Dark(-1, i));
      EXPECT_FALSE(code.Dark(i, code.Size()));
      EXPECT_FALSE(code.Dark(code.Size(), i));
    }
    if (!test::HaveQrReader()) continue;
    EXPECT_EQ(test::ReadQrCode(Rows(code)), row.Text);
  }
  if (!test::HaveQrReader())
    GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed: the codes were not read back";
}

TEST(QrCodeTest, NoTextAndTooMuchTextHaveNoCode) {
  EXPECT_THROW(TQrCode::Encode(""), std::invalid_argument);
  EXPECT_THROW(TQrCode::Encode(std::string(3000, 'x')), std::invalid_argument);
  EXPECT_NO_THROW(TQrCode::Encode(std::string(2000, 'x')));
}

}  // namespace
}  // namespace kobix::platform
