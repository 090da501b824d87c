#include "ui/NoticeBar.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kobix::ui {

namespace {

constexpr int IconSize = 24;

// Light backgrounds with dark text, set on the bar alone, so that the notice reads the same
// under any colour scheme and the buttons keep the style's own look.
QString StyleOf(TNoticeBar::TKind AKind) {
  const char* colours = AKind == TNoticeBar::TKind::nkWarning ? "background: #fff4ce; border: 1px solid #e0b84d;"
                                                              : "background: #e7f1fb; border: 1px solid #8fb8e0;";
  return QString("QFrame#NoticeBar { %1 border-radius: 3px; } QFrame#NoticeBar > QLabel { color: #202020; }")
      .arg(colours);
}

}  // namespace

TNoticeBar::TNoticeBar(QWidget* AParent) : QFrame(AParent) {
  setObjectName("NoticeBar");

  FIcon = new QLabel(this);
  FIcon->setAlignment(Qt::AlignTop);
  FText = new QLabel(this);
  FText->setObjectName("NoticeText");
  FText->setWordWrap(true);
  FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // A command is never wrapped: a line of its own that scrolls, to be selected and copied whole.
  FCommand = new QLineEdit(this);
  FCommand->setObjectName("NoticeCommand");
  FCommand->setReadOnly(true);
  FCommand->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FCommand->hide();

  FCopyCommand = new QToolButton(this);
  FCopyCommand->setObjectName("NoticeCopyCommand");
  FCopyCommand->setText(tr("복사"));
  FCopyCommand->setToolTip(tr("명령을 클립보드에 복사"));
  FCopyCommand->hide();
  connect(FCopyCommand, &QToolButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(FCommand->text()); });

  FClose = new QToolButton(this);
  FClose->setObjectName("NoticeClose");
  FClose->setText(tr("닫기"));
  FClose->setToolTip(tr("알림 닫기"));
  FClose->setAutoRaise(true);
  connect(FClose, &QToolButton::clicked, this, [this] { Dismiss(); });

  // The icon, the text, the notice's buttons and the closing one side by side; below the text, the
  // command as wide as the text and the buttons together, with its copy button.
  FButtonColumn = new QVBoxLayout;
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 6, 6, 6);
  layout->addWidget(FIcon, 0, 0, Qt::AlignTop);
  layout->addWidget(FText, 0, 1);
  layout->addLayout(FButtonColumn, 0, 2);
  layout->addWidget(FClose, 0, 3, Qt::AlignTop);
  layout->addWidget(FCommand, 1, 1, 1, 2);
  layout->addWidget(FCopyCommand, 1, 3);
  layout->setColumnStretch(1, 1);

  hide();
}

void TNoticeBar::ShowNotice(TKind AKind, const QString& AText, const QString& ACommand) {
  for (QPushButton* button : FButtons) button->deleteLater();
  FButtons.clear();
  FKind = AKind;
  setStyleSheet(StyleOf(AKind));
  const QStyle::StandardPixmap icon =
      AKind == TKind::nkWarning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
  FIcon->setPixmap(style()->standardIcon(icon).pixmap(IconSize, IconSize));
  FText->setText(AText);
  FCommand->setText(ACommand);
  FCommand->setCursorPosition(0);
  FCommand->setVisible(!ACommand.isEmpty());
  FCopyCommand->setVisible(!ACommand.isEmpty());
  show();
}

QPushButton* TNoticeBar::AddButton(const QString& ACaption, std::function<void()> AAction) {
  auto* button = new QPushButton(ACaption, this);
  connect(button, &QPushButton::clicked, this, [action = std::move(AAction)] { action(); });
  FButtonColumn->addWidget(button);
  FButtons.push_back(button);
  return button;
}

void TNoticeBar::Dismiss() { hide(); }

}  // namespace kobix::ui
