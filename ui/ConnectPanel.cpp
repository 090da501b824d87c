/*
 * Builds a panel that lists the host's addresses in a combo box, draws a QR code for the selected
 * one and copies it to the clipboard. ShowInfo refills the box with its signals blocked, sets
 * which widgets are visible and redraws the code once. A selection the user makes redraws the code
 * through the currentIndexChanged connection. SelectedAddress, the box's current text, feeds both
 * the QR code and the copy button.
 */
#include "ui/ConnectPanel.h"

#include "platform/QrCode.h"
#include "ui/QrImage.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace kobix::ui {

namespace {

// Three cases: with anonymous off, the user name alone; with anonymous on and an empty name,
// anonymous only; with anonymous on and a name, both on two lines.
QString AccountText(const host::TConnectInfo& AInfo) {
  const QString name = QString::fromStdString(AInfo.UserName);
  if (!AInfo.AllowAnonymous) return TConnectPanel::tr("계정: %1").arg(name);
  if (name.isEmpty()) return TConnectPanel::tr("계정: anonymous (익명)");
  return TConnectPanel::tr("계정: anonymous (익명)\n또는 %1").arg(name);
}

}  // namespace

TConnectPanel::TConnectPanel(QWidget* AParent) : QFrame(AParent) {
  setObjectName("ConnectPanel");
  setFrameShape(QFrame::StyledPanel);

  auto* title = new QLabel(tr("접속 주소"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);

  FAddresses = new QComboBox(this);
  FAddresses->setObjectName("ConnectAddresses");
  // The column is narrow: the box takes its width, and its list shows the whole addresses.
  FAddresses->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FAddresses->setMinimumContentsLength(12);
  connect(FAddresses, &QComboBox::currentIndexChanged, this, [this] { ShowQrCode(); });

  FQrCode = new QLabel(this);
  FQrCode->setObjectName("ConnectQrCode");
  FQrCode->setAlignment(Qt::AlignCenter);

  FCopy = new QPushButton(tr("주소 복사"), this);
  FCopy->setObjectName("ConnectCopy");
  connect(FCopy, &QPushButton::clicked, this, [this] { CopyAddress(); });

  FAccount = new QLabel(this);
  FAccount->setObjectName("ConnectAccount");
  FAccount->setWordWrap(true);
  FAccount->setTextInteractionFlags(Qt::TextSelectableByMouse);

  FState = new QLabel(this);
  FState->setObjectName("ConnectState");
  FState->setWordWrap(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addWidget(FAddresses);
  layout->addWidget(FQrCode);
  layout->addWidget(FCopy);
  layout->addWidget(FAccount);
  layout->addWidget(FState);
  layout->addStretch(1);

  // Empty info, neither listening nor with addresses, starts the panel in its stopped state with
  // only the state text visible.
  ShowInfo({});
}

void TConnectPanel::ShowInfo(const host::TConnectInfo& AInfo) {
  // Read before the box is cleared, so that the same address can be selected again after the
  // refill.
  const QString selected = SelectedAddress();
  QStringList addresses;
  for (const std::string& address : AInfo.Addresses) addresses << QString::fromStdString(address);
  const bool addressesShown = AInfo.Listening && !addresses.isEmpty();
  {
    // Blocked so that clearing and refilling does not redraw the QR code at each step; ShowQrCode
    // runs once at the end instead.
    const QSignalBlocker quiet(FAddresses);
    FAddresses->clear();
    if (AInfo.Listening) FAddresses->addItems(addresses);
    // indexOf gives the old address's new row: with "b" selected and the new list [a, b], row 1.
    // An address no longer listed falls back to row 0.
    FAddresses->setCurrentIndex(addresses.contains(selected) ? static_cast<int>(addresses.indexOf(selected)) : 0);
  }
  FAddresses->setVisible(addressesShown);
  FQrCode->setVisible(addressesShown);
  FCopy->setVisible(addressesShown);
  // The account stays visible while listening even when no address was found; the state text then
  // tells that none was found.
  FAccount->setVisible(AInfo.Listening);
  FAccount->setText(AccountText(AInfo));
  FState->setVisible(!addressesShown);
  FState->setText(AInfo.Listening
                      ? tr("이 컴퓨터의 네트워크 주소를 찾지 못했습니다.")
                      : tr("서버가 멈춰 있습니다. 서버를 시작하면 여기에 접속 주소와 QR 코드가 나타납니다."));
  ShowQrCode();
}

QString TConnectPanel::SelectedAddress() const { return FAddresses->currentText(); }

void TConnectPanel::ShowQrCode() {
  const QString address = SelectedAddress();
  FQrCode->clear();
  if (address.isEmpty()) return;
  try {
    const platform::TQrCode code = platform::TQrCode::Encode(address.toStdString());
    // Whole device pixels per module, so that no module edge is smoothed on a scaled screen.
    const qreal ratio = devicePixelRatioF();
    // With a ratio of 1.5 the width in device pixels is floor(180 * 1.5) = 270, from which the
    // whole-pixel scale per module is taken; the pixmap's ratio then draws it at most 180 logical
    // pixels wide.
    const int scale = QrScaleToFit(code, static_cast<int>(std::floor(QrWidth * ratio)));
    QPixmap picture = QPixmap::fromImage(QrImage(code, scale));
    picture.setDevicePixelRatio(ratio);
    FQrCode->setPixmap(picture);
  } catch (const std::exception&) {
    // An address too long for a QR code leaves the picture empty; the text is still there to copy.
  }
}

void TConnectPanel::CopyAddress() {
  if (const QString address = SelectedAddress(); !address.isEmpty()) QGuiApplication::clipboard()->setText(address);
}

}  // namespace kobix::ui
