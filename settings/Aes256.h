#pragma once

#include <array>
#include <cstdint>

namespace kobix::settings {

/// The AES block cipher with a 256-bit key: 14 rounds over 16-byte blocks, with the standard key
/// expansion. Encrypts and decrypts single blocks; modes of operation are the caller's.
class TAes256 {
 public:
  using TKey = std::array<uint8_t, 32>;
  using TBlock = std::array<uint8_t, 16>;

  explicit TAes256(const TKey& AKey);

  TBlock EncryptBlock(const TBlock& APlain) const;
  TBlock DecryptBlock(const TBlock& ACipher) const;

 private:
  static constexpr int Rounds = 14;
  std::array<uint8_t, 16 * (Rounds + 1)> FRoundKeys{};  // the expanded key, one 16-byte key a round
};

}  // namespace kobix::settings
