#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kobix::platform {

/// A QR code as a square of modules, dark or light, without its quiet zone: the light margin of
/// four modules that a reader needs around it is the drawing's to add.
class TQrCode {
 public:
  /// Encodes a text as bytes (UTF-8 as it is) in the smallest symbol that holds it with medium error
  /// correction (15 % of the symbol may be lost), so that a code shown on a screen and photographed
  /// at a slant still reads. Throws std::invalid_argument for an empty text or one too long for any
  /// symbol.
  static TQrCode Encode(const std::string& AText);

  /// Modules per side (21 to 177).
  int Size() const { return FSize; }
  /// Whether the module in column AX and row AY is dark; outside the symbol (the quiet zone): false.
  bool Dark(int AX, int AY) const;

 private:
  TQrCode(int ASize, std::vector<uint8_t> AModules) : FSize(ASize), FModules(std::move(AModules)) {}

  int FSize = 0;
  std::vector<uint8_t> FModules;  // row by row, 1 for dark
};

}  // namespace kobix::platform
