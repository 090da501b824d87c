/*
 * Shows a borderless about dialog made of the painted picture with two white labels over it: the
 * build's version and the maker's address. eventFilter routes mouse events from the picture to a
 * drag-or-click handler, and from the address label to Label1Click, which opens MakerAddress
 * through the host. Presses on the form itself close it only if released at the same screen point.
 * FSavedPos is shared between the picture handlers and the form handlers.
 */
#include "ui/AboutForm.h"

#include "ui/AboutArtwork.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

#include <cstdlib>

// The project's version, given by the build; a build without one shows no version.
#ifndef KOBIX_VERSION
#define KOBIX_VERSION ""
#endif

namespace kobix::ui {

namespace {

// For example, a release after the window moved by (9, 3) closes it, but a move by (10, 0) does
// not.
constexpr int DragDistance = 10;  // a move of less than this in both directions is a click

QFont VerdanaFont() {
  QFont font(QStringLiteral("verdana"));
  font.setPointSize(8);
  return font;
}

QLabel* WhiteLabel(QWidget* AParent, const char* AName, const QString& AText) {
  auto* label = new QLabel(AText, AParent);
  label->setObjectName(QString::fromLatin1(AName));
  label->setFont(VerdanaFont());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* AParent, IDialogHost& AHost)
    : QDialog(AParent, Qt::Dialog | Qt::FramelessWindowHint), FHost(AHost) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(tr("KOBIX Server는"));
  setFixedSize(439, 272);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(AboutArtwork());
  Image1->setGeometry(0, 0, 439, 272);
  // The filter lets the form take the picture's mouse events, which drive dragging and closing.
  Image1->installEventFilter(this);

  LabelVersion = WhiteLabel(this, "LabelVersion", QString());
  LabelVersion->move(28, 179);
  Label1 = WhiteLabel(this, "Label1", QStringLiteral("www.brantix.com"));
  // The width of 96 with centred text keeps the address inside the darker strip painted at x 312
  // to 424.
  Label1->setGeometry(320, 16, 96, Label1->sizeHint().height());
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setCursor(Qt::PointingHandCursor);
  Label1->setToolTip(MakerAddress);
  Label1->installEventFilter(this);

  FormCreate();
}

void TAboutForm::FormCreate() {
  LabelVersion->setText(GetVersionText());
  LabelVersion->setFont(VerdanaFont());
  // The label was created empty, so it is resized here to fit its text.
  LabelVersion->adjustSize();
}

QString TAboutForm::VersionText(const QString& ABuildVersion) {
  if (ABuildVersion.isEmpty()) return {};
  QStringList parts = ABuildVersion.split(u'.');
  if (parts.size() > 4) return {};
  QStringList numbers;
  for (const QString& part : parts) {
    bool number = false;
    const uint value = part.toUInt(&number, 10);
    if (!number || value > 0xFFFF || part.startsWith(u'+')) return {};
    numbers.append(QString::number(value));
  }
  while (numbers.size() < 4) numbers.append(QStringLiteral("0"));
  return numbers.join(u'.');
}

QString TAboutForm::GetVersionText() const { return VersionText(QStringLiteral(KOBIX_VERSION)); }

// Returning true for handled events keeps the labels from processing them as well.
bool TAboutForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  const QEvent::Type type = AEvent->type();
  if (AWatched == Image1) {
    if (type == QEvent::MouseButtonPress) {
      Image1MouseDown(static_cast<QMouseEvent*>(AEvent)->globalPosition().toPoint());
      return true;
    }
    if (type == QEvent::MouseMove) {
      Image1MouseMove(static_cast<QMouseEvent*>(AEvent)->globalPosition().toPoint());
      return true;
    }
    if (type == QEvent::MouseButtonRelease) {
      Image1MouseUp();
      return true;
    }
  } else if (AWatched == Label1) {
    // The press is swallowed so that only a left release still inside the label opens the page.
    // Pressing and then leaving the label cancels the click.
    if (type == QEvent::MouseButtonPress) return true;
    if (type == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(AEvent);
      if (mouse->button() == Qt::LeftButton && Label1->rect().contains(mouse->position().toPoint())) Label1Click();
      return true;
    }
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

// The offset of the cursor from the window's corner keeps the grabbed point under the cursor. For
// example, a press at (500, 300) on a window at (400, 200) gives (100, 100), so a move to (530,
// 310) places the window at (430, 210).
void TAboutForm::Image1MouseDown(const QPoint& AScreen) {
  FClicked = true;
  FSavedPos = AScreen - pos();
  FSavedWinPos = pos();
}

void TAboutForm::Image1MouseMove(const QPoint& AScreen) {
  if (FClicked) move(AScreen - FSavedPos);
}

// This compares the window's positions, not the cursor's, to tell a click from a drag.
void TAboutForm::Image1MouseUp() {
  FClicked = false;
  const QPoint moved = pos() - FSavedWinPos;
  if (std::abs(moved.x()) < DragDistance && std::abs(moved.y()) < DragDistance) accept();
}

void TAboutForm::mousePressEvent(QMouseEvent* AEvent) { FormMouseDown(AEvent->globalPosition().toPoint()); }

void TAboutForm::mouseReleaseEvent(QMouseEvent* AEvent) { FormMouseUp(AEvent->globalPosition().toPoint()); }

void TAboutForm::FormMouseDown(const QPoint& AScreen) { FSavedPos = AScreen; }

void TAboutForm::FormMouseUp(const QPoint& AScreen) {
  if (AScreen == FSavedPos) accept();
}

void TAboutForm::keyPressEvent(QKeyEvent* AEvent) {
  switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: accept(); return;
    // Other keys are ignored so that they pass on to the parent.
    default: AEvent->ignore();
  }
}

// The page opens through the host given at construction, not directly.
void TAboutForm::Label1Click() { FHost.OpenUrl(QUrl(MakerAddress)); }

void ShowAboutForm(QWidget* AParent) {
  TAboutForm form(AParent);
  form.exec();
}

}  // namespace kobix::ui
