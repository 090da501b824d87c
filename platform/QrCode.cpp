#include "platform/QrCode.h"

#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace kobix::platform {

namespace {

struct TFreeQrCode {
  void operator()(QRcode* ACode) const { QRcode_free(ACode); }
};

}  // namespace

TQrCode TQrCode::Encode(const std::string& AText) {
  // Eight-bit mode keeps the bytes as they are: the text is an address, and case matters in a path.
  const std::unique_ptr<QRcode, TFreeQrCode> code(QRcode_encodeString8bit(AText.c_str(), 0, QR_ECLEVEL_M));
  if (!code) throw std::invalid_argument("No QR code holds a text of " + std::to_string(AText.size()) + " bytes.");
  const int size = code->width;
  std::vector<uint8_t> modules(static_cast<size_t>(size) * static_cast<size_t>(size));
  // The library marks a dark module by the lowest bit; the others carry how it placed it.
  for (size_t i = 0; i < modules.size(); ++i) modules[i] = code->data[i] & 1;
  return TQrCode(size, std::move(modules));
}

bool TQrCode::Dark(int AX, int AY) const {
  if (AX < 0 || AY < 0 || AX >= FSize || AY >= FSize) return false;
  return FModules[static_cast<size_t>(AY) * static_cast<size_t>(FSize) + static_cast<size_t>(AX)] != 0;
}

}  // namespace kobix::platform
