#include "ui/ManualWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Resources of a static library must be registered by name, outside any namespace.
static void InitManualResources() { Q_INIT_RESOURCE(manual); }

namespace kobix::ui {

TManualWindow::TManualWindow(QWidget* AParent)
    : QDialog(AParent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint) {
  InitManualResources();
  setObjectName(QStringLiteral("ManualWindow"));
  setWindowTitle(tr("KOBIX Server 도움말"));
  setModal(false);

  FAddress = new QLabel(this);
  FAddress->setObjectName(QStringLiteral("UnopenedAddress"));
  FAddress->setWordWrap(true);
  FAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FAddress->hide();

  FBrowser = new QTextBrowser(this);
  FBrowser->setObjectName(QStringLiteral("ManualText"));
  // Only the manual's own sections are followed; there is no browser to hand other pages to.
  FBrowser->setOpenExternalLinks(false);
  // The manual in the window's language: each translation names its own file.
  //: The file name of the bundled manual in this language (ui/manual/).
  FBrowser->setSource(QUrl(QStringLiteral("qrc:/manual/") + tr("kobix-server.html")));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(tr("닫기"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FAddress);
  layout->addWidget(FBrowser, 1);
  layout->addWidget(buttons);
  resize(640, 560);
}

void TManualWindow::SetUnopenedAddress(const QUrl& AUnopened) {
  FAddress->setVisible(!AUnopened.isEmpty());
  FAddress->setText(tr("웹 브라우저를 열 수 없어 프로그램에 들어 있는 설명서를 보여 드립니다. "
                       "찾으시던 페이지의 주소: %1")
                        .arg(AUnopened.toString()));
}

TManualWindow* ShowManualWindow(QWidget* AOwner, const QUrl& AUnopened) {
  auto* window = AOwner ? AOwner->findChild<TManualWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!window) window = new TManualWindow(AOwner);
  window->SetUnopenedAddress(AUnopened);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace kobix::ui
