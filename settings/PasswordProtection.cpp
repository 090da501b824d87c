#include "settings/PasswordProtection.h"

#include "platform/HexDigits.h"
#include "platform/MachineIdentity.h"
#include "settings/Aes256.h"

#include <algorithm>

namespace kobix::settings {

namespace {

constexpr const char* KeyPhrase = "Nwwiyhy bbwr rpsv aro yzwf.";

TAes256 MakeCipher(const std::string& AKeyMaterial) {
  TAes256::TKey key{};
  std::copy_n(AKeyMaterial.begin(), std::min(AKeyMaterial.size(), key.size()), key.begin());
  return TAes256(key);
}

// Block AIndex of AData, zero-filled where AData ends.
TAes256::TBlock BlockAt(const std::string& AData, size_t AIndex) {
  TAes256::TBlock block{};
  const size_t start = 16 * AIndex;
  const size_t count = std::min<size_t>(16, AData.size() - start);
  std::copy_n(AData.begin() + static_cast<std::ptrdiff_t>(start), count, block.begin());
  return block;
}

}  // namespace

std::string EncryptString(const std::string& AData, const std::string& AKeyMaterial) {
  const TAes256 cipher = MakeCipher(AKeyMaterial);
  const size_t blocks = (AData.size() + 15) / 16;
  std::string result;
  result.reserve(16 * blocks);
  for (size_t i = 0; i < blocks; ++i) {
    const TAes256::TBlock out = cipher.EncryptBlock(BlockAt(AData, i));
    result.append(reinterpret_cast<const char*>(out.data()), out.size());
  }
  return result;
}

std::string DecryptString(const std::string& AData, const std::string& AKeyMaterial) {
  const TAes256 cipher = MakeCipher(AKeyMaterial);
  const size_t blocks = (AData.size() + 15) / 16;
  std::string result;
  result.reserve(16 * blocks);
  for (size_t i = 0; i < blocks; ++i) {
    const TAes256::TBlock out = cipher.DecryptBlock(BlockAt(AData, i));
    result.append(reinterpret_cast<const char*>(out.data()), out.size());
  }
  const size_t zero = result.find('\0');
  if (zero != std::string::npos) result.resize(zero);
  return result;
}

std::string StringToHex(const std::string& AData) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * AData.size());
  for (const char c : AData) {
    const auto byte = static_cast<unsigned char>(c);
    text += Digits[byte >> 4];
    text += Digits[byte & 0x0f];
  }
  return text;
}

std::string HexToString(const std::string& AText) {
  std::string data;
  data.reserve(AText.size() / 2);
  for (size_t i = 0; i + 1 < AText.size(); i += 2) {
    const int high = platform::HexDigitValue(AText[i]), low = platform::HexDigitValue(AText[i + 1]);
    if (high < 0 || low < 0) continue;
    data += static_cast<char>(high << 4 | low);
  }
  return data;
}

std::string ReadMachineGuid() {
  const platform::TMachineId id = platform::ReadMachineId();
  if (id.State == platform::TMachineIdState::misUnreadable) return "Unknown";
  return id.Text;
}

std::string BuildPasswordKey() { return EncryptString(ReadMachineGuid(), KeyPhrase); }

// Text inside the program is UTF-8, and so is the 8-bit text the cipher works on: the password's
// bytes are encrypted as they are, and Hangul comes back whole.
std::string EncryptPassword(const std::string& APassword) {
  return StringToHex(EncryptString(APassword, BuildPasswordKey()));
}

std::string DecryptPassword(const std::string& AStored) {
  return DecryptString(HexToString(AStored), BuildPasswordKey());
}

}  // namespace kobix::settings
