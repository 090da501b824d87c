/*
 * Checks the AES-256 block cipher against a standard example block, and checks the string helpers
 * against OpenSSL's AES-256-ECB with padding switched off. The string test builds its own
 * reference. The key is cut or zero-filled to 32 bytes, the data is zero-padded to whole 16-byte
 * blocks, and OpenSSL encrypts the result for comparison with EncryptString. Decryption is
 * expected to stop at the first zero byte of the padded data. Keys and data come from a fixed-seed
 * generator, so every run uses the same bytes.
 */
#include "settings/Aes256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <random>

#include "settings/PasswordProtection.h"

namespace kobix::settings {
namespace {

// Reads N bytes, two hex digits each; the text needs at least 2N digits, or stoi throws on the
// missing piece.
template <size_t N>
std::array<uint8_t, N> FromHex(const std::string& AHex) {
  std::array<uint8_t, N> bytes{};
  for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(std::stoi(AHex.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

TEST(Aes256Test, EncryptsAndDecryptsTheStandardsExampleBlock) {
  const TAes256 cipher(FromHex<32>("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
  const auto plain = FromHex<16>("00112233445566778899aabbccddeeff");
  const auto expected = FromHex<16>("8ea2b7ca516745bfeafc49904b496089");
  EXPECT_EQ(cipher.EncryptBlock(plain), expected);
  EXPECT_EQ(cipher.DecryptBlock(expected), plain);
}

// OpenSSL's AES-256-ECB without padding, over data of whole blocks.
std::string OpenSslEcb(const std::string& AData, const std::string& AKey32) {
  // The unique_ptr's deleter frees the context on every return path.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  EVP_EncryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(AKey32.data()),
                     nullptr);
  // With padding off OpenSSL adds no block of its own, so the input must already be whole blocks
  // and the output has the same length.
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  // Sixteen spare bytes cover anything EncryptUpdate may write beyond the input length; the string
  // is cut to the written length below.
  std::string out(AData.size() + 16, '\0');
  int length = 0, last = 0;
  EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                    reinterpret_cast<const unsigned char*>(AData.data()), static_cast<int>(AData.size()));
  EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + length, &last);
  out.resize(static_cast<size_t>(length + last));
  return out;
}

std::string RandomBytes(std::mt19937& AGenerator, size_t ALength) {
  std::string bytes(ALength, '\0');
  // Keeps the low byte of each 32-bit draw.
  for (char& c : bytes) c = static_cast<char>(AGenerator() & 0xff);
  return bytes;
}

TEST(Aes256Test, StringsEncryptAsOpenSslsEcbWithZeroPaddingAndKeysCutOrFilledTo32Bytes) {
  std::mt19937 generator(20261211);
  struct Row {
    size_t KeyLength, DataLength;
  };
  // Rows mix keys of exactly, under (0 and 1 included) and over 32 bytes with data of whole and
  // partial blocks; for example, data of 17 bytes pads to 32, two blocks.
  for (const Row row : {Row{32, 16}, Row{32, 64}, Row{32, 5}, Row{32, 17}, Row{27, 36}, Row{0, 16}, Row{1, 33},
                        Row{48, 48}, Row{100, 160}}) {
    SCOPED_TRACE(::testing::Message() << "key " << row.KeyLength << ", data " << row.DataLength);
    const std::string key = RandomBytes(generator, row.KeyLength);
    const std::string data = RandomBytes(generator, row.DataLength);
    std::string key32 = key.substr(0, 32);
    key32.resize(32, '\0');
    std::string padded = data;
    // Rounds up to a multiple of 16: 5 becomes 16, 17 becomes 32, and 16 stays 16.
    padded.resize((data.size() + 15) / 16 * 16, '\0');
    const std::string cipher = EncryptString(data, key);
    EXPECT_EQ(cipher, OpenSslEcb(padded, key32));
    // Random data may hold a zero byte of its own, so the expected text is cut there too; with no
    // zero anywhere, npos keeps the whole padded string.
    std::string plain = padded.substr(0, padded.find('\0'));
    EXPECT_EQ(DecryptString(cipher, key), plain) << "decrypted and cut at the first zero byte";
  }
}

}  // namespace
}  // namespace kobix::settings
