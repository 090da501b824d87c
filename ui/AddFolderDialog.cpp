#include "ui/AddFolderDialog.h"

#include "settings/FolderEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobix::ui {

namespace {

const char* const NoAliasText = QT_TRANSLATE_NOOP("kobix::ui::TAddFolderDialog", "경로 별칭을 입력해주세요.");
const char* const BadCharacterText =
    QT_TRANSLATE_NOOP("kobix::ui::TAddFolderDialog", "경로명에는 다음 문자를 사용할 수 없습니다. \\ / : * ? “ < > |");
const char* const NoPathText = QT_TRANSLATE_NOOP("kobix::ui::TAddFolderDialog", "경로명을 입력해주세요.");
// The settings keep a folder as "alias|path" and split it at the last "|", so a "|" in the path
// would come back as a different folder.
const char* const BarInPathText =
    QT_TRANSLATE_NOOP("kobix::ui::TAddFolderDialog", "경로에는 | 문자를 사용할 수 없습니다.");
// The settings keep at most 260 characters of a folder's path; a longer one would come back as
// another folder.
const char* const LongPathText =
    QT_TRANSLATE_NOOP("kobix::ui::TAddFolderDialog", "경로가 너무 깁니다. 260자 이하의 경로를 입력해주세요.");
const char* const NoFolderText = QT_TRANSLATE_NOOP("kobix::ui::TAddFolderDialog", "존재하지 않는 경로명입니다.");
const char* const ChooserTitle = QT_TRANSLATE_NOOP("kobix::ui::TAddFolderDialog", "폴더를 선택하세요.");

}  // namespace

TAddFolderDialog::TAddFolderDialog(QWidget* AParent, IDialogHost& AHost)
    : QDialog(AParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FHost(AHost) {
  setObjectName(QStringLiteral("AddFolderDialog"));
  setWindowTitle(tr("경로추가"));

  Label1 = new QLabel(tr("경로 별칭(&A)"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  EditAlias = new QLineEdit(this);
  EditAlias->setObjectName(QStringLiteral("EditAlias"));
  Label1->setBuddy(EditAlias);
  Label2 = new QLabel(tr("경로(&P)"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  EditPath = new QLineEdit(this);
  EditPath->setObjectName(QStringLiteral("EditPath"));
  Label2->setBuddy(EditPath);
  ButtonPath = new QPushButton(QStringLiteral("..."), this);
  ButtonPath->setObjectName(QStringLiteral("ButtonPath"));
  ButtonPath->setAutoDefault(false);
  ButtonPath->setFixedWidth(32);
  ButtonOk = new QPushButton(tr("확인"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(tr("취소"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonCancel->setAutoDefault(false);

  // The entry column stretches, so the browse button stays at the right edge when the window widens.
  auto* fields = new QGridLayout;
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(EditAlias, 0, 1, 1, 2);
  fields->addWidget(Label2, 1, 0);
  fields->addWidget(EditPath, 1, 1);
  fields->addWidget(ButtonPath, 1, 2);
  fields->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addStretch(1);
  layout->addLayout(buttons);

  connect(ButtonPath, &QPushButton::clicked, this, &TAddFolderDialog::ButtonPathClick);
  connect(ButtonOk, &QPushButton::clicked, this, &TAddFolderDialog::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &TAddFolderDialog::ButtonCancelClick);

  resize(425, 114);
  FormCreate();
}

void TAddFolderDialog::FormCreate() { FFocusControlState = affPath; }

void TAddFolderDialog::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  FormShow();
}

void TAddFolderDialog::FormShow() {
  if (FFocusControlState == affAlias)
    EditAlias->setFocus(Qt::OtherFocusReason);
  else
    ButtonPath->setFocus(Qt::OtherFocusReason);  // the browse button, not the path field
}

QString TAddFolderDialog::Alias() const { return EditAlias->text(); }

QString TAddFolderDialog::Path() const { return EditPath->text(); }

void TAddFolderDialog::ButtonPathClick() {
  // At the folder already typed, else at the user's home folder (never the program's working
  // folder, which depends on how it was started).
  const QString typed = EditPath->text();
  const QString start = !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : QDir::homePath();
  const QString chosen = FHost.ChooseFolder(this, tr(ChooserTitle), start);
  if (chosen.isEmpty()) return;
  if (!QFileInfo(chosen).isDir()) return;
  const QString path = QDir::toNativeSeparators(chosen);
  EditPath->setText(path);
  if (EditAlias->text().isEmpty()) EditAlias->setText(QFileInfo(QDir::cleanPath(chosen)).fileName());
}

QString TAddFolderDialog::CheckEntries(const QString& AAlias, const QString& APath) {
  // The form of the entry is checked as kobix-serverd checks its --folder entries.
  switch (settings::CheckFolderEntry(AAlias.toStdString(), APath.toStdString())) {
    case settings::TFolderEntryFault::NoAlias: return tr(NoAliasText);
    case settings::TFolderEntryFault::BadAliasCharacter: return tr(BadCharacterText);
    case settings::TFolderEntryFault::NoPath: return tr(NoPathText);
    case settings::TFolderEntryFault::BarInPath: return tr(BarInPathText);
    case settings::TFolderEntryFault::LongPath: return tr(LongPathText);
    case settings::TFolderEntryFault::None: break;
  }
  if (!QFileInfo(APath).isDir()) return tr(NoFolderText);
  return {};
}

void TAddFolderDialog::ButtonOkClick() {
  const QString failure = CheckEntries(Alias(), Path());
  if (!failure.isEmpty()) {
    FHost.ShowMessage(this, failure);
    return;
  }
  accept();
}

void TAddFolderDialog::ButtonCancelClick() { reject(); }

}  // namespace kobix::ui
