#pragma once

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace kobix::test {

/// Whether zbarimg (Debian zbar-tools), which reads QR codes back from pictures, is installed.
inline bool HaveZbarimg() { return !QStandardPaths::findExecutable("zbarimg").isEmpty(); }

/// What a QR code reader makes of the picture, saved as PNG first as a screenshot would be: the
/// text of the one code it finds; nothing when it finds none or more than one.
inline std::optional<QString> DecodeQrCode(const QImage& APicture) {
  QTemporaryDir folder;
  const QString file = folder.filePath("code.png");
  if (!APicture.save(file, "PNG")) return std::nullopt;
  QProcess reader;
  reader.start("zbarimg", {"--quiet", "--raw", file});
  if (!reader.waitForFinished(60000) || reader.exitCode() != 0) return std::nullopt;
  const QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  if (lines.size() != 1) return std::nullopt;
  return lines.front();
}

}  // namespace kobix::test
