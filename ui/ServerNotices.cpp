/*
 * Turns server events into notices on a TNoticeBar and keeps the kind of notice on show in FTopic.
 * A failed start shows a warning whose text depends on the cause. For a privileged port it adds a
 * setcap command to copy and, when host::UnprivilegedPortOffer gives a nonzero port, a button that
 * passes that port to OnStartOnPort. Settings waiting for a restart show an information notice
 * with a button that calls OnRestart. Started, Stopped and an empty pending set close only a
 * notice of their own topic, so a notice of another kind stays up.
 */
#include "ui/ServerNotices.h"

#include "ui/NoticeBar.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

namespace kobix::ui {

namespace {

// Whether a number read out in Korean takes the particle "으로" (after a final consonant: 삼, 육,
// 십, 백, 천, ...) rather than "로" (일 and 칠 and 팔 end in ㄹ, which takes "로" too).
bool TakesEuro(uint16_t ANumber) {
  // Only the last digit decides: 21 ends in 1 and takes "로", while 8080 ends in 0 and 2123 ends in
  // 3, and both take "으로".
  const int last = ANumber % 10;
  return last == 3 || last == 6 || last == 0;
}

// A path as a shell reads it back: as it is when it holds only safe characters, else in single
// quotes.
QString ShellWord(const QString& APath) {
  // Anything else, including a space or a quote, is quoted, and each ' inside becomes '\'' (close,
  // escaped quote, reopen). For example, /opt/my app becomes '/opt/my app'.
  static const QRegularExpression Safe("^[A-Za-z0-9/._+-]+$");
  if (Safe.match(APath).hasMatch()) return APath;
  return "'" + QString(APath).replace("'", "'\\''") + "'";
}

// The error's own text, for the causes the notice cannot put in its own words.
QString Detail(const host::TStartFailure& AFailure) {
  // An empty message adds nothing; otherwise the text goes on its own line, in parentheses.
  if (AFailure.Message.empty()) return {};
  return QString("\n(%1)").arg(QString::fromStdString(AFailure.Message));
}

// The port-in-use, privileged-port and not-a-TCP-port texts leave out the error's own text; the
// other causes append it through Detail.
QString StartFailureText(const host::TStartFailure& AFailure, uint16_t AOffer) {
  using host::TStartFailureCause;
  const QString port = QString::number(AFailure.Port);
  switch (AFailure.Cause) {
    case TStartFailureCause::sfPortInUse:
      return QCoreApplication::translate(
                 "TServerNotices",
                 "서버를 시작하지 못했습니다. 다른 프로그램이 이미 포트 %1에서 연결을 받고 있습니다. "
                 "그 프로그램을 끝내거나 설정에서 다른 포트를 고르세요.")
          .arg(port);
    case TStartFailureCause::sfPrivilegedPort:
      // %1 is the optional sentence about the button, empty when AOffer is 0, and %2 is the
      // configured port. Both are filled in one arg call.
      return QCoreApplication::translate(
                 "TServerNotices",
                 "서버를 시작하지 못했습니다. 1024보다 작은 포트는 허락을 받은 프로그램만 열 수 있습니다. %1"
                 "설정한 포트(%2)를 쓰려면 터미널에서 아래 명령을 실행한 뒤 프로그램을 다시 실행하세요. Debian "
                 "패키지로 설치했다면 이미 허락되어 있습니다.")
          .arg(AOffer != 0
                   ? QCoreApplication::translate("TServerNotices", "단추를 누르면 포트 %1에서 바로 시작합니다. ")
                         .arg(AOffer)
                   : QString(),
               port);
    case TStartFailureCause::sfPermissionDenied:
      return QCoreApplication::translate(
                 "TServerNotices",
                 "서버를 시작하지 못했습니다. 이 컴퓨터의 보안 설정이 포트 %1에서 연결을 받는 것을 막고 있습니다. "
                 "설정에서 다른 포트를 고르세요.")
                 .arg(port) +
             Detail(AFailure);
    case TStartFailureCause::sfAddressNotAvailable:
      return QCoreApplication::translate("TServerNotices",
                                         "서버를 시작하지 못했습니다. 이 컴퓨터에서 쓸 수 없는 주소입니다. IPv6가 "
                                         "없는 컴퓨터라면 고급 설정에서 IPv6를 끄세요.") +
             Detail(AFailure);
    case TStartFailureCause::sfTlsFiles:
      return QCoreApplication::translate(
                 "TServerNotices",
                 "서버를 시작하지 못했습니다. FTPS 인증서나 키 파일을 쓸 수 없습니다. 고급 설정에서 파일을 확인하세요.") +
             Detail(AFailure);
    case TStartFailureCause::sfNotATcpPort:
      return QCoreApplication::translate(
                 "TServerNotices",
                 "서버를 시작하지 못했습니다. 설정의 포트 번호(%1)는 쓸 수 없습니다. 0부터 65535 사이의 포트를 "
                 "고르세요.")
          .arg(port);
    // Falls through to the generic text below, as would any cause not listed.
    case TStartFailureCause::sfOther: break;
  }
  return QCoreApplication::translate("TServerNotices", "서버를 시작하지 못했습니다.") + Detail(AFailure);
}

// Names only what changed. Port gives "old → new", where a NextPort of 0 reads as automatic; IPv6
// gives on or off. ListeningPort appears twice: once as the old value and once as the port still
// in use until the restart.
QString RestartText(const host::TPendingRestart& APending) {
  QStringList changes;
  if (APending.Port)
    changes << QCoreApplication::translate("TServerNotices", "포트 %1 → %2")
                   .arg(APending.ListeningPort)
                   .arg(APending.NextPort == 0 ? QCoreApplication::translate("TServerNotices", "자동")
                                               : QString::number(APending.NextPort));
  if (APending.IPv6)
    changes << (APending.NextIPv6 ? QCoreApplication::translate("TServerNotices", "IPv6 켜기")
                                  : QCoreApplication::translate("TServerNotices", "IPv6 끄기"));
  return QCoreApplication::translate("TServerNotices",
                                     "바뀐 설정(%1)은 다시 시작하면 적용됩니다. 그때까지는 포트 %2에서 받습니다.")
      .arg(changes.join(", "))
      .arg(APending.ListeningPort);
}

}  // namespace

QString StartOnPortCaption(uint16_t APort) {
  return (TakesEuro(APort) ? QCoreApplication::translate("TServerNotices", "포트 %1으로 시작")
                           : QCoreApplication::translate("TServerNotices", "포트 %1로 시작"))
      .arg(APort);
}

void TServerNotices::StartFailed(const host::TStartFailure& AFailure) {
  const bool privileged = AFailure.Cause == host::TStartFailureCause::sfPrivilegedPort;
  // The offer is fetched only for a privileged port; 0 means no button.
  const uint16_t offer = privileged ? host::UnprivilegedPortOffer() : 0;
  // The command that gives this program the capability to bind ports below 1024.
  const QString command = privileged ? "sudo setcap cap_net_bind_service=+ep " + ShellWord(FProgramPath) : QString();
  // ShowNotice replaces the notice on show, along with its buttons, so the button is added after
  // it.
  FBar.ShowNotice(TNoticeBar::TKind::nkWarning, StartFailureText(AFailure, offer), command);
  FTopic = TTopic::tpStartFailure;
  if (offer != 0)
    FBar.AddButton(StartOnPortCaption(offer), [this, offer] {
      if (OnStartOnPort) OnStartOnPort(offer);
    });
}

// A successful start also settles any pending restart.
void TServerNotices::Started() {
  Dismiss(TTopic::tpStartFailure);
  Dismiss(TTopic::tpRestart);
}

void TServerNotices::Stopped() { Dismiss(TTopic::tpRestart); }

void TServerNotices::SettingsApplied(const host::TPendingRestart& APending) {
  // Nothing waiting: a restart notice is closed if one is up, but a start-failure notice stays.
  if (!APending.Any()) {
    Dismiss(TTopic::tpRestart);
    return;
  }
  FBar.ShowNotice(TNoticeBar::TKind::nkInformation, RestartText(APending));
  FTopic = TTopic::tpRestart;
  FBar.AddButton(QCoreApplication::translate("TServerNotices", "지금 다시 시작"), [this] {
    if (OnRestart) OnRestart();
  });
}

// Dismissing a topic that is not on show does nothing, so callers need not know what is up.
void TServerNotices::Dismiss(TTopic ATopic) {
  if (FTopic != ATopic) return;
  FBar.Dismiss();
  FTopic = TTopic::tpNone;
}

}  // namespace kobix::ui
