#pragma once

#include "host/ServerHost.h"
#include "host/StartFailure.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kobix::ui {

class TNoticeBar;

/// What the window's notice bar says about the server, in Korean: why a start failed, with the
/// way out where there is one (another port for one below 1024, and how to allow that port), and
/// which settings wait for a restart, with the restart.
class TServerNotices {
 public:
  /// AProgramPath is the program the capability would be given to.
  TServerNotices(TNoticeBar& ABar, QString AProgramPath) : FBar(ABar), FProgramPath(std::move(AProgramPath)) {}

  /// The restart button of a restart notice.
  std::function<void()> OnRestart;
  /// The button that starts on another port instead of one below 1024.
  std::function<void(uint16_t APort)> OnStartOnPort;

  void StartFailed(const host::TStartFailure& AFailure);
  /// The server listens: a notice of a failed start, or of a restart, is over.
  void Started();
  /// The server stopped: the next start takes every setting, so a restart notice is over.
  void Stopped();
  /// Settings were applied: a restart notice appears when the running server waits for one, and
  /// goes when it no longer does.
  void SettingsApplied(const host::TPendingRestart& APending);

 private:
  enum class TTopic { tpNone, tpStartFailure, tpRestart };

  void Dismiss(TTopic ATopic);

  TNoticeBar& FBar;
  QString FProgramPath;
  TTopic FTopic = TTopic::tpNone;
};

/// The caption of the button that starts on APort instead: "포트 2121로 시작".
QString StartOnPortCaption(uint16_t APort);

}  // namespace kobix::ui
