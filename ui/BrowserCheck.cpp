#include "ui/BrowserCheck.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kobix::ui {

namespace {

// How long xdg-mime may take to answer before the answer counts as unknown.
constexpr int QueryTimeoutMs = 3000;

// Browsers xdg-open and Qt fall back to when the desktop names no handler.
constexpr const char* KnownBrowsers[] = {"x-www-browser", "sensible-browser", "firefox",          "firefox-esr",
                                         "chromium",      "google-chrome",    "epiphany-browser", "konqueror"};

bool AnyBrowserOnPath() {
  if (!qEnvironmentVariableIsEmpty("BROWSER")) return true;
  for (const char* name : KnownBrowsers)
    if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()) return true;
  return false;
}

}  // namespace

bool BrowserKnownFor(const QUrl& AUrl) {
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  // Without it there is no xdg-open either, and Qt's own search for a browser decides.
  if (xdgMime.isEmpty()) return true;
  QProcess query;
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                        QStringLiteral("x-scheme-handler/") + AUrl.scheme()});
  if (!query.waitForFinished(QueryTimeoutMs) || query.exitStatus() != QProcess::NormalExit) {
    query.kill();
    query.waitForFinished(QueryTimeoutMs);
    return true;
  }
  if (!query.readAllStandardOutput().trimmed().isEmpty()) return true;
  return AnyBrowserOnPath();
}

}  // namespace kobix::ui
