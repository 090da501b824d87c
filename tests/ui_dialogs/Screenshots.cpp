#include "settings/IPAddrMonUnit.h"
#include "settings/PreferenceUnit.h"
#include "ui/AboutForm.h"
#include "ui/AddFolderDialog.h"
#include "ui/AdvancedSettingsDialog.h"
#include "ui/PreferenceForm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>

namespace kobix::ui {

namespace {

// Shows the window, lets it lay itself out and draw, and saves its picture.
bool Save(QWidget& AWindow, const QDir& AFolder, const char* AName) {
  AWindow.show();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  const QString file = AFolder.filePath(QString::fromLatin1(AName));
  const bool saved = AWindow.grab().save(file, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
  AWindow.hide();
  return saved;
}

}  // namespace

/// Draws the preferences dialog, the add-folder dialog, the advanced settings dialog and the about window, filled with sample
/// settings (nothing is read from or written to the user's store), into PNG files in AFolder.
int WriteScreenshots(const char* AFolder) {
  const QDir folder(QString::fromLocal8Bit(AFolder));
  if (!QDir().mkpath(folder.path())) return 1;

  settings::TPreference preference;
  preference.FGreetingMessage = "Welcome to KOBIX server.";
  preference.FReadOnly = true;
  preference.FUsername = "trelvox";
  preference.FPassword = "vorpalgrind";
  preference.FPort = 21;
  preference.FMaxUsers = 3;
  preference.FDirList = {
      {"Home", "/home/jiwoo/Documents/KOBIXServer"}, {"음악", "/home/jiwoo/Music"}, {"Photos", "/srv/photos"}};
  settings::TIdIPAddrMon monitor;
  monitor.SetAddressSource([] { return std::vector<std::string>{"192.168.0.10"}; });

  bool saved = true;
  {
    TPreferenceForm form(nullptr, preference, monitor);
    saved &= Save(form, folder, "preferences.png");
  }
  {
    TAddFolderDialog dialog(nullptr);
    dialog.findChild<QLineEdit*>(QStringLiteral("EditAlias"))->setText(QStringLiteral("사진"));
    dialog.findChild<QLineEdit*>(QStringLiteral("EditPath"))->setText(QStringLiteral("/home/jiwoo/Pictures"));
    saved &= Save(dialog, folder, "add-folder.png");
  }
  {
    settings::TPreference advanced = preference;
    advanced.FPasvPortMin = 50000;
    advanced.FPasvPortMax = 50100;
    advanced.FPasvAddress = "ftp.example.org";
    advanced.FIdleTimeout = 600;  // the limits a first start gets, and one of the user's own
    advanced.FLoginTimeout = 60;
    advanced.FStallTimeout = 300;
    advanced.FMaxPerAddress = 2;
    advanced.FBanAfter = 10;
    advanced.FBanMinutes = 10;
    advanced.FSharedReads = true;
    advanced.FTlsMode = 2;  // required, with the self-signed certificate the server made
    TAdvancedSettingsDialog dialog(
        nullptr, advanced, DesktopHost(),
        "3A:7F:0C:91:5E:22:B4:D8:6A:01:FF:47:9C:E3:10:8B:5D:2E:76:C0:A9:34:1B:E8:F2:65:0D:83:4C:B7:19:AE");
    saved &= Save(dialog, folder, "advanced.png");
  }
  {
    TAboutForm about(nullptr);
    saved &= Save(about, folder, "about.png");
  }
  return saved ? 0 : 1;
}

}  // namespace kobix::ui
