// libFuzzer entry: the stored password form read back. HexToString takes any text (at most one
// byte per two characters) and reverses StringToHex exactly; DecryptPassword takes any stored text
// without failing, and a password without zero bytes survives EncryptPassword and DecryptPassword.
//   build/fuzz/bin/password_fuzz tests/fuzz/corpus/password

#include "FuzzCheck.h"
#include "settings/PasswordProtection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace kobix;
  const std::string text(reinterpret_cast<const char*>(AData), ASize);
  const std::string bytes = settings::HexToString(text);
  if (bytes.size() > text.size() / 2) fuzz::Broken("more bytes than digit pairs", text);
  if (settings::HexToString(settings::StringToHex(text)) != text) fuzz::Broken("hex does not round-trip", text);
  const std::string hex = settings::StringToHex(bytes);
  if (hex.size() != bytes.size() * 2 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos)
    fuzz::Broken("hex not two upper-case digits a byte", text);
  settings::DecryptPassword(text);
  const std::string password = text.substr(0, text.find('\0'));
  if (settings::DecryptPassword(settings::EncryptPassword(password)) != password)
    fuzz::Broken("password does not round-trip", text);
  return 0;
}
