#pragma once

#include <string>

namespace kobix::settings {

// The account password is stored AES-256-encrypted under a key built from this machine's identity,
// so a copied settings file is useless on another computer. All byte strings here are std::string
// with an explicit length; zero bytes may occur inside.

/// AES-256 in ECB mode over a whole string: the key is the first 32 bytes of AKeyMaterial, zero-filled
/// when shorter; the data is zero-filled to whole 16-byte blocks (an empty string stays empty).
std::string EncryptString(const std::string& AData, const std::string& AKeyMaterial);

/// The reverse of EncryptString: decrypts each block (a final partial block zero-filled) and cuts
/// the result at its first zero byte, which removes the padding.
std::string DecryptString(const std::string& AData, const std::string& AKeyMaterial);

/// Two upper-case hex digits per byte, high nibble first.
std::string StringToHex(const std::string& AData);

/// Bytes from pairs of hex digits of either case, taken from the start of the text. A stored text
/// this program did not write can be malformed: a last single digit is dropped, and a pair that is
/// not two hex digits gives no byte (the pairs after it still count).
std::string HexToString(const std::string& AText);

/// This machine's identity as text: the machine id; empty when there is none, and "Unknown" when it
/// exists but cannot be read.
std::string ReadMachineGuid();

/// The key material for passwords: the machine identity encrypted under the key phrase. Built anew
/// on each call and never kept.
std::string BuildPasswordKey();

/// The stored form of a plain password: upper-case hex of its encryption; empty for an empty one.
std::string EncryptPassword(const std::string& APassword);

/// The plain password from its stored form. Never fails: a text stored on another machine, or
/// malformed, gives whatever its bytes decrypt to.
std::string DecryptPassword(const std::string& AStored);

}  // namespace kobix::settings
