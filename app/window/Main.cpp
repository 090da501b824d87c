// kobix-server: KOBIX Server with its window.

#include "platform/Firewall.h"
#include "platform/SingleInstance.h"
#include "platform/StopSignals.h"
#include "settings/GlobalModuleUnit.h"
#include "ui/AboutForm.h"
#include "ui/AdvancedSettingsDialog.h"
#include "ui/Application.h"
#include "ui/FirstStartNotice.h"
#include "ui/InstanceChannel.h"
#include "ui/Language.h"
#include "ui/MainForm.h"
#include "ui/PreferenceForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPixmap>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>

using namespace kobix;

namespace {

constexpr const char* InstanceName = "KOBIX_SERVER_MUTEX";
constexpr const char* FirewallName = "KOBIX Server";
constexpr int FirewallScopeAll = 0;
constexpr int FirewallIpVersionAny = 2;
// How long a second start waits for the running instance to answer.
constexpr int RaiseAnswerTimeoutMs = 3000;

bool EqualsIgnoringAsciiCase(const std::string& AText, const std::string& AWord) {
  if (AText.size() != AWord.size()) return false;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i] >= 'A' && AText[i] <= 'Z' ? static_cast<char>(AText[i] - 'A' + 'a') : AText[i];
    if (c != AWord[i]) return false;
  }
  return true;
}

// "/install" or "/uninstall" as the only argument: the firewall entry is added or removed and the
// program ends. Nothing else happens, and a failure is not reported.
bool RunFirewallSwitch(int AArgc, char** AArgv) {
  if (AArgc != 2) return false;
  const std::string argument = AArgv[1];
  const bool install = EqualsIgnoringAsciiCase(argument, "/install");
  if (!install && !EqualsIgnoringAsciiCase(argument, "/uninstall")) return false;
  try {
    if (install)
      platform::AddAuthorizedApplication(platform::ExecutablePath(), FirewallName, FirewallScopeAll, true,
                                         FirewallIpVersionAny);
    else
      platform::RemoveAuthorizedApplication(platform::ExecutablePath());
  } catch (...) {
  }
  return true;
}

// Hooks for the tests and the screenshot script, read from the environment:
//   KOBIX_TEST_HOOKS=1    prints "Ready." once a second start can reach this instance, and
//                         "Raised." for every raise request;
//   KOBIX_AUTOSTART=1     starts the server as if Start had been chosen;
//   KOBIX_SCREENSHOT=FILE on a raise request saves a picture of the window to FILE and closes it.
bool HookSet(const char* AName) { return qEnvironmentVariable(AName) == "1"; }

void Report(const char* ALine) {
  if (!HookSet("KOBIX_TEST_HOOKS")) return;
  std::printf("%s\n", ALine);
  std::fflush(stdout);
}

void RaiseWindow(ui::TMainForm& AForm) {
  if (AForm.isMinimized()) AForm.showNormal();
  AForm.show();
  AForm.raise();
  AForm.activateWindow();
  Report("Raised.");
  const QString screenshot = qEnvironmentVariable("KOBIX_SCREENSHOT");
  if (screenshot.isEmpty()) return;
  // Drawn after the events already queued, so the lists show their latest rows.
  QTimer::singleShot(0, &AForm, [&AForm, screenshot] {
    AForm.grab().save(screenshot, "PNG");
    AForm.CloseNow();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (RunFirewallSwitch(argc, argv)) return 0;
  // --lang ko|en|auto chooses the window's language for this run, over the setting.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const ui::TLanguageOption language = ui::ParseLanguageOption(arguments);
  if (!language.Error.isEmpty()) {
    std::fprintf(stderr, "kobix-server: %s\n", language.Error.toLocal8Bit().constData());
    return 2;
  }

  platform::TSingleInstanceLock lock(InstanceName);
  const QString socketPath = QString::fromStdString(platform::RuntimeFileName(InstanceName, ".socket"));
  if (lock.State() == platform::TSingleInstanceLock::TState::silTaken) {
    // Another instance runs: ask it to come to the front, whether or not it answers, and end.
    QCoreApplication application(argc, argv);
    ui::TInstanceChannel::AskToRaise(socketPath, RaiseAnswerTimeoutMs);
    return 0;
  }

  ui::TKobixApplication application(argc, argv);
  // The program ends when the main window closes for good (TMainForm::Closed), not when the last
  // window on screen closes: with the main window hidden in the tray, closing a dialog must not end it.
  QApplication::setQuitOnLastWindowClosed(false);

  // The address monitor's checks run on this thread, posted after whatever is queued.
  settings::TGlobalModule global([&application](std::function<void()> ACall) {
    QMetaObject::invokeMethod(&application, std::move(ACall), Qt::QueuedConnection);
  });
  global.DataModuleCreate();
  ui::SetUpApplication(application, ui::WindowLanguage(global.FPreference->FLanguage, language.Choice));
  {
    ui::TMainForm form(*global.FPreference, global.IPMon.IPAddresses());
    QObject::connect(&form, &ui::TMainForm::Closed, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    // The connect panel shows the addresses as they are now, also after a network reconnect.
    form.FollowAddresses(global.IPMon);
    form.OnShowPreferences = [&global](ui::TMainForm& AForm) {
      return ui::ShowPreferenceForm(&AForm, *global.FPreference, global.IPMon);
    };
    form.OnShowAdvancedSettings = [&global](ui::TMainForm& AForm) {
      return ui::ShowAdvancedSettingsDialog(&AForm, *global.FPreference, AForm.Server().TlsFingerprint());
    };
    form.OnShowAbout = [](ui::TMainForm& AForm) { ui::ShowAboutForm(&AForm); };
    // Only the instance that holds the lock answers second starts; without a lock there is no
    // knowing whose socket it would replace.
    ui::TInstanceChannel channel(socketPath);
    if (lock.State() == platform::TSingleInstanceLock::TState::silOwned && channel.Listen()) {
      QObject::connect(&channel, &ui::TInstanceChannel::RaiseRequested, &form, [&form] { RaiseWindow(form); });
      Report("Ready.");
    }
    // A stop signal (the session ending, kill) closes the window as the user would, so the
    // server stops and the settings are saved.
    platform::TStopSignalPipe stopSignals;
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (stopSignals.ReadHandle() >= 0) {
      stopNotifier = std::make_unique<QSocketNotifier>(stopSignals.ReadHandle(), QSocketNotifier::Read);
      QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &form, [&stopSignals, &form] {
        stopSignals.Drain();
        form.CloseNow();
      });
    }
    form.show();
    if (global.FPreference->FPasswordMade) ui::ShowFirstStartNotice(&form, *global.FPreference);
    if (HookSet("KOBIX_AUTOSTART")) QTimer::singleShot(0, &form, [&form] { form.StartAction()->trigger(); });
    ui::TKobixApplication::exec();
  }
  // The window is gone and its server stopped; the settings are saved now.
  global.DataModuleDestroy();
  return 0;
}
