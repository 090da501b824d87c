/*
 * Builds and runs the preferences dialog. BuildControls creates the widgets and wires the buttons,
 * FormCreate copies the stored settings into them, and ButtonOkClick checks the account and the
 * folder list before it writes each field back into the same TPreference object and saves it.
 * Nothing reaches the settings before OK; Cancel only rejects. Message boxes, the add-folder
 * dialog and the blink timer all come from the IDialogHost given at construction. A failed check
 * makes a red frame blink over the fields at fault for about a second, driven by TimerBlinkTimer.
 */
#include "ui/PreferenceForm.h"

#include "service/VirtualFolders.h"
#include "ui/AddFolderDialog.h"
#include "ui/ShapeFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kobix::ui {

namespace {

// These texts are only marked for translation under the form's context. They are translated where
// they are shown, through tr().
const char* const AccountMissingText =
    QT_TRANSLATE_NOOP("kobix::ui::TPreferenceForm",
                      "아이디, 비밀번호가 모두 입력 되어있어야 서버 실행이 가능합니다.\n\n접속 계정을 설정해주세요.");
const char* const NoFolderText = QT_TRANSLATE_NOOP(
    "kobix::ui::TPreferenceForm",
    "홈 디렉토리에 폴더를 추가하지 않았습니다.\n1개 이상의 경로가 설정되어 있어야 서버 실행이 가능합니다.\n\n디렉토리를 추가해주세요.");
const char* const DeleteFolderText = QT_TRANSLATE_NOOP("kobix::ui::TPreferenceForm", "폴더를 삭제하시겠습니까?");
const char* const DuplicateFolderText =
    QT_TRANSLATE_NOOP("kobix::ui::TPreferenceForm", "동일한 폴더가 이미 존재합니다.");
const char* const LanguageChangedText =
    QT_TRANSLATE_NOOP("kobix::ui::TPreferenceForm", "바뀐 언어는 프로그램을 다시 실행하면 적용됩니다.");
const char* const SaveFailedText = QT_TRANSLATE_NOOP(
    "kobix::ui::TPreferenceForm", "설정을 저장하지 못했습니다.\n바뀐 설정은 프로그램을 마칠 때까지만 쓰입니다.");

// Used when the port field is empty at OK, or when its text does not convert to an int.
constexpr int DefaultPort = 21;
constexpr int BlinkInterval = 100;  // milliseconds per tick
constexpr int BlinkTicks = 10;      // five times on, five times off

// Column indexes of the folder table, alias first and path second. AddFolderRow, the duplicate
// check and OK all read cells through these.
constexpr int ColumnAlias = 0;
constexpr int ColumnPath = 1;

// The stored languages in the order of the language box. A stored value it does not know is shown,
// and taken, as the first: the window speaks Korean for it.
const QString LanguageChoices[] = {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("auto")};

// The settings hold std::string. Text is converted at this boundary with QString's UTF-8
// conversions.
QString FromStd(const std::string& AText) { return QString::fromStdString(AText); }
std::string ToStd(const QString& AText) { return AText.toStdString(); }

// The validator is a child of the edit and goes away with it. Empty text passes the validator, so
// anything that reads these fields must cope with it; OK, for example, turns an empty port into
// 21.
QLineEdit* NewDigitsEdit(QWidget* AParent, const char* AName) {
  auto* edit = new QLineEdit(AParent);
  edit->setObjectName(QString::fromLatin1(AName));
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

// The buddy makes the '&' shortcut in the caption move the focus to that field.
QLabel* NewLabel(QWidget* AParent, const char* AName, const QString& ACaption, QWidget* ABuddy = nullptr) {
  auto* label = new QLabel(ACaption, AParent);
  label->setObjectName(QString::fromLatin1(AName));
  if (ABuddy) label->setBuddy(ABuddy);
  return label;
}

// Sets the object name and returns the same pointer, so a widget can be made, named and stored in
// one expression.
template <typename T>
T* Named(T* AWidget, const char* AName) {
  AWidget->setObjectName(QString::fromLatin1(AName));
  return AWidget;
}

// One part of a stored address as a number: an optional sign and decimal digits, nothing after
// them (a trailing blank makes it no number); 0 for anything else, a number too large included.
int OctetNumber(const QString& APart) {
  // The sign is kept and nothing is clamped: "12" gives 12, "+7" gives 7, "-3" gives -3 and "7 "
  // gives 0.
  static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
  if (!pattern.match(APart).hasMatch()) return 0;
  bool number = false;
  const int value = APart.toInt(&number, 10);
  return number ? value : 0;
}

// A path compared without one trailing separator, so "/srv/music/" and "/srv/music" are one folder.
QString WithoutTrailingDelimiter(const QString& APath) {
  // Only one '/' is removed: "/srv//" becomes "/srv/", and "/" becomes the empty string.
  return APath.endsWith(u'/') ? APath.left(APath.size() - 1) : APath;
}

}  // namespace

TPreferenceForm::TPreferenceForm(QWidget* AParent, settings::TPreference& APreference, settings::TIdIPAddrMon& AIPMon,
                                 IDialogHost& AHost)
    : QDialog(AParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      FPreference(APreference),
      FIPMon(AIPMon),
      FHost(AHost),
      TimerBlink(AHost.CreateTimer()) {
  setObjectName(QStringLiteral("PreferenceForm"));
  setWindowTitle(tr("설정"));
  // The size is fixed here, and the fixed-size window hint keeps the frame from offering a resize.
  setFixedSize(516, 499);
  TimerBlink->SetInterval(BlinkInterval);
  TimerBlink->SetEnabled(false);
  // The callback captures this, so the destructor resets it before the form's members are
  // destroyed.
  TimerBlink->OnTimer = [this] { TimerBlinkTimer(); };
  // Order matters: every widget must exist before FormCreate fills it.
  BuildControls();
  FormCreate();
  // Connected after the filling, so that showing a stored anonymous mode does not check read-only.
  connect(ComboBoxSecurity, &QComboBox::currentIndexChanged, this, &TPreferenceForm::ComboBoxSecurityChange);
}

TPreferenceForm::~TPreferenceForm() { TimerBlink->OnTimer = nullptr; }

void TPreferenceForm::BuildControls() {
  // The connection group: the server's address and the greeting.
  GroupBox1 = Named(new QGroupBox(tr("접속정보"), this), "GroupBox1");
  // One digit-only edit for each octet. FillIPEdits and OK always handle them as four, in this
  // order.
  EditIP1 = NewDigitsEdit(GroupBox1, "EditIP1");
  EditIP2 = NewDigitsEdit(GroupBox1, "EditIP2");
  EditIP3 = NewDigitsEdit(GroupBox1, "EditIP3");
  EditIP4 = NewDigitsEdit(GroupBox1, "EditIP4");
  Label1 = NewLabel(GroupBox1, "Label1", tr("서버로 사용할 IP 주소(&C) "), EditIP1);
  ButtonIdentifyIP = Named(new QPushButton(tr("내 IP 확인"), GroupBox1), "ButtonIdentifyIP");
  ButtonIdentifyIP->setAutoDefault(false);
  EditServerMessage = Named(new QLineEdit(GroupBox1), "EditServerMessage");
  Label2 = NewLabel(GroupBox1, "Label2", tr("서버 환영 메시지(&S) "), EditServerMessage);
  auto* address = new QHBoxLayout;
  // Dots go only between octets, so there are three labels for four fields.
  const char* dotNames[] = {"Label6", "Label7", "Label8"};
  QLineEdit* octets[] = {EditIP1, EditIP2, EditIP3, EditIP4};
  for (int i = 0; i < 4; ++i) {
    octets[i]->setAlignment(Qt::AlignRight);
    octets[i]->setFixedWidth(45);
    address->addWidget(octets[i]);
    if (i < 3) address->addWidget(NewLabel(GroupBox1, dotNames[i], QStringLiteral(".")));
  }
  address->addWidget(ButtonIdentifyIP);
  address->addStretch(1);
  auto* connection = new QGridLayout(GroupBox1);
  connection->addWidget(Label1, 0, 0);
  connection->addLayout(address, 0, 1);
  connection->addWidget(Label2, 1, 0);
  connection->addWidget(EditServerMessage, 1, 1);

  // The account group: access mode, account, port, user limit, read-only.
  GroupBox2 = Named(new QGroupBox(tr("계정 설정"), this), "GroupBox2");
  auto* account = new QWidget(GroupBox2);  // what the red account frame surrounds
  EditUserName = Named(new QLineEdit(account), "EditUserName");
  Label4 = NewLabel(account, "Label4", tr("아이디(&N)"), EditUserName);
  EditPassword = Named(new QLineEdit(account), "EditPassword");
  EditPassword->setEchoMode(QLineEdit::Password);
  EditPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // masked as "*"
  Label5 = NewLabel(account, "Label5", tr("비밀번호(&P)"), EditPassword);
  auto* accountLayout = new QGridLayout(account);
  accountLayout->setContentsMargins(4, 4, 4, 4);
  accountLayout->addWidget(Label4, 0, 0);
  accountLayout->addWidget(EditUserName, 0, 1);
  accountLayout->addWidget(Label5, 1, 0);
  accountLayout->addWidget(EditPassword, 1, 1);
  CheckBoxShowPassword = Named(new QCheckBox(tr("비밀번호 보이기"), GroupBox2), "CheckBoxShowPassword");
  ComboBoxSecurity = Named(new QComboBox(GroupBox2), "ComboBoxSecurity");
  // Index 0 means account login and index 1 means anonymous access. FormCreate,
  // ComboBoxSecurityChange and OK all rely on this order.
  ComboBoxSecurity->addItems({tr("아이디/비밀번호 이용"), tr("아이디 없이 접속 허용")});
  CheckReadOnly = Named(new QCheckBox(tr("읽기만 허용(&Y)"), GroupBox2), "CheckReadOnly");
  EditPort = NewDigitsEdit(GroupBox2, "EditPort");
  Label3 = NewLabel(GroupBox2, "Label3", tr("포트(&O)"), EditPort);
  SpinEditMaxUsers = Named(new QSpinBox(GroupBox2), "SpinEditMaxUsers");
  // A stored limit outside the range is pulled in when it is shown: 8 shows as 5 and is saved as 5
  // at the next OK.
  SpinEditMaxUsers->setRange(1, 5);
  // Text that is no number in the range (empty, or 0) becomes the nearest bound, 1, rather than
  // the value shown before.
  SpinEditMaxUsers->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  Edit9 = NewLabel(GroupBox2, "Edit9", tr("허용인원(&M)"), SpinEditMaxUsers);
  auto* accountGroup = new QGridLayout(GroupBox2);
  accountGroup->addWidget(ComboBoxSecurity, 0, 0);
  accountGroup->addWidget(CheckReadOnly, 0, 1, 1, 2);
  accountGroup->addWidget(account, 1, 0, 2, 1);
  accountGroup->addWidget(Label3, 1, 1);
  accountGroup->addWidget(EditPort, 1, 2);
  accountGroup->addWidget(Edit9, 2, 1);
  accountGroup->addWidget(SpinEditMaxUsers, 2, 2);
  accountGroup->addWidget(CheckBoxShowPassword, 3, 0);
  accountGroup->setColumnStretch(0, 1);

  // The folder group: the virtual folders and the listing switches.
  GroupBox3 = Named(new QGroupBox(tr("디렉토리 설정"), this), "GroupBox3");
  // Rows are added only through AddFolderRow. Cells cannot be edited in place, and only one row
  // can be selected at a time, which is the row the delete button acts on.
  DirectoryListView = Named(new QTableWidget(0, 2, GroupBox3), "DirectoryListView");
  DirectoryListView->setHorizontalHeaderLabels({tr("경로명"), tr("경로")});
  DirectoryListView->horizontalHeader()->setSectionResizeMode(ColumnAlias, QHeaderView::Interactive);
  DirectoryListView->horizontalHeader()->setStretchLastSection(true);
  DirectoryListView->horizontalHeader()->setHighlightSections(false);
  DirectoryListView->setColumnWidth(ColumnAlias, 100);
  DirectoryListView->verticalHeader()->hide();
  // Each row is one text line high plus a small margin.
  DirectoryListView->verticalHeader()->setDefaultSectionSize(DirectoryListView->fontMetrics().height() + 6);
  DirectoryListView->setShowGrid(true);
  DirectoryListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  DirectoryListView->setSelectionMode(QAbstractItemView::SingleSelection);
  DirectoryListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DirectoryListView->setWordWrap(false);
  Label10 = NewLabel(GroupBox3, "Label10", tr("홈 디렉토리 설정(&B)"), DirectoryListView);
  ButtonAddFolder = Named(new QPushButton(tr("추가(&A)"), GroupBox3), "ButtonAddFolder");
  ButtonAddFolder->setAutoDefault(false);
  ButtonDeleteFolder = Named(new QPushButton(tr("삭제(&D)"), GroupBox3), "ButtonDeleteFolder");
  ButtonDeleteFolder->setAutoDefault(false);
  CheckBoxShowHiddenFiles = Named(new QCheckBox(tr("숨김파일 표시(&H)"), GroupBox3), "CheckBoxShowHiddenFiles");
  CheckBoxShowSystemFiles = Named(new QCheckBox(tr("시스템파일 표시(&T)"), GroupBox3), "CheckBoxShowSystemFiles");
  auto* folderButtons = new QVBoxLayout;
  folderButtons->addWidget(ButtonAddFolder);
  folderButtons->addWidget(ButtonDeleteFolder);
  folderButtons->addStretch(1);
  auto* switches = new QHBoxLayout;
  switches->addWidget(CheckBoxShowHiddenFiles);
  switches->addWidget(CheckBoxShowSystemFiles);
  switches->addStretch(1);
  auto* folders = new QGridLayout(GroupBox3);
  folders->addWidget(Label10, 0, 0, 1, 2);
  folders->addWidget(DirectoryListView, 1, 0);
  folders->addLayout(folderButtons, 1, 1);
  folders->addLayout(switches, 2, 0, 1, 2);

  // OK is the default button. The other buttons have autoDefault turned off, so Enter in any field
  // triggers OK rather than the button that last had the focus.
  ButtonOk = Named(new QPushButton(tr("확인"), this), "ButtonOk");
  ButtonOk->setDefault(true);
  ButtonCancel = Named(new QPushButton(tr("취소"), this), "ButtonCancel");
  ButtonCancel->setAutoDefault(false);
  // The language, beside the buttons: a choice for the program rather than for the server.
  ComboBoxLanguage = Named(new QComboBox(this), "ComboBoxLanguage");
  // Each language by its own name, as every language list shows them, so that a user who cannot
  // read the one shown still finds theirs; only the automatic choice is worded in it.
  ComboBoxLanguage->addItem(QStringLiteral("한국어"), LanguageChoices[0]);
  ComboBoxLanguage->addItem(QStringLiteral("English"), LanguageChoices[1]);
  ComboBoxLanguage->addItem(tr("시스템 언어에 따라"), LanguageChoices[2]);
  LabelLanguage = NewLabel(this, "LabelLanguage", tr("언어(&L)"), ComboBoxLanguage);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(LabelLanguage);
  buttons->addWidget(ComboBoxLanguage);
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addWidget(GroupBox2);
  // The folder group takes any spare height.
  layout->addWidget(GroupBox3, 1);
  layout->addLayout(buttons);

  // The red frames lie over the dialog, above the fields they point at.
  ShapeIDPW = Named(new TShapeFrame(this, account, 0), "ShapeIDPW");
  // These are created after every other child, which puts them on top in the stacking order.
  ShapeHome = Named(new TShapeFrame(this, GroupBox3, 1), "ShapeHome");

  // The security combo is not connected here; the constructor connects it after FormCreate.
  connect(ButtonOk, &QPushButton::clicked, this, &TPreferenceForm::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &TPreferenceForm::ButtonCancelClick);
  connect(ButtonAddFolder, &QPushButton::clicked, this, &TPreferenceForm::ButtonAddFolderClick);
  connect(ButtonDeleteFolder, &QPushButton::clicked, this, &TPreferenceForm::ButtonDeleteFolderClick);
  connect(ButtonIdentifyIP, &QPushButton::clicked, this, &TPreferenceForm::ButtonIdentifyIPClick);
  connect(CheckBoxShowPassword, &QCheckBox::toggled, this, &TPreferenceForm::CheckBoxShowPasswordClick);
}

// Mirrors OK field by field. The enabled state of the account fields is set directly, because
// ComboBoxSecurityChange is not connected yet.
void TPreferenceForm::FormCreate() {
  const settings::TPreference& preference = FPreference;
  ComboBoxSecurity->setCurrentIndex(preference.FAllowAnonymous ? 1 : 0);
  EditUserName->setEnabled(!preference.FAllowAnonymous);
  EditPassword->setEnabled(!preference.FAllowAnonymous);
  EditServerMessage->setText(FromStd(preference.FGreetingMessage));
  CheckReadOnly->setChecked(preference.FReadOnly);
  EditUserName->setText(FromStd(preference.FUsername));
  EditPassword->setText(FromStd(preference.FPassword));
  EditPort->setText(QString::number(preference.FPort));
  SpinEditMaxUsers->setValue(preference.FMaxUsers);  // the spin box pulls it into 1..5
  CheckBoxShowHiddenFiles->setChecked(preference.FShowHiddenFiles);
  CheckBoxShowSystemFiles->setChecked(preference.FShowSystemFiles);
  // With no stored address the machine's own address is looked up. If none is found, the octet
  // fields stay empty.
  if (!preference.FIPAddress.empty())
    FillIPEdits(FromStd(preference.FIPAddress));
  else
    ButtonIdentifyIPClick();
  // Rows are added in stored order, with no duplicate check.
  for (const service::TFTPDirectoryAlias& folder : preference.FDirList)
    AddFolderRow(FromStd(folder.Alias), FromStd(folder.Path));
  // findData gives -1 for an unknown stored value and max turns that into 0; a stored "de", for
  // example, selects the first item.
  ComboBoxLanguage->setCurrentIndex(std::max(0, ComboBoxLanguage->findData(FromStd(preference.FLanguage))));
}

// Splits on dots, strips leading blanks from each part and drops parts that are then empty.
// Exactly four parts are each passed through OctetNumber; any other count fills in the loopback
// address. For example, " 10. 0.0.5" gives 10, 0, 0, 5, while "10..0.5" leaves three parts and
// gives 127.0.0.1.
void TPreferenceForm::FillIPEdits(const QString& AAddress) {
  QStringList parts;
  for (const QString& part : AAddress.split(u'.')) {
    qsizetype start = 0;
    while (start < part.size() && part[start] == u' ') ++start;
    if (start < part.size()) parts.append(part.mid(start));
  }
  QLineEdit* octets[] = {EditIP1, EditIP2, EditIP3, EditIP4};
  if (parts.size() != 4) {
    const QString loopback[] = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
    for (int i = 0; i < 4; ++i) octets[i]->setText(loopback[i]);
    return;
  }
  // QString::number normalizes what is shown: "007" becomes "7" and "+5" becomes "5".
  for (int i = 0; i < 4; ++i) octets[i]->setText(QString::number(OctetNumber(parts[i])));
}

// Asks the monitor to check again before reading its list. When no address is found, the fields
// keep what they had.
void TPreferenceForm::ButtonIdentifyIPClick() {
  FIPMon.ForceCheck();
  const std::vector<std::string> addresses = FIPMon.IPAddresses();
  if (!addresses.empty()) FillIPEdits(FromStd(addresses.front()));
}

// Switching back to account login enables the account fields again but leaves the read-only box as
// it is.
void TPreferenceForm::ComboBoxSecurityChange() {
  const bool anonymous = ComboBoxSecurity->currentIndex() == 1;
  if (anonymous) CheckReadOnly->setChecked(true);  // the user may clear it again
  EditUserName->setEnabled(!anonymous);
  EditPassword->setEnabled(!anonymous);
}

void TPreferenceForm::CheckBoxShowPasswordClick() {
  EditPassword->setEchoMode(CheckBoxShowPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

// Appends at the end. Only ButtonAddFolderClick checks for duplicates before calling this.
void TPreferenceForm::AddFolderRow(const QString& AAlias, const QString& APath) {
  const int row = DirectoryListView->rowCount();
  DirectoryListView->insertRow(row);
  DirectoryListView->setItem(row, ColumnAlias, new QTableWidgetItem(AAlias));
  DirectoryListView->setItem(row, ColumnPath, new QTableWidgetItem(APath));
}

void TPreferenceForm::ButtonDeleteFolderClick() {
  // Selection is single-row, so only the first selected row counts. When nothing is selected, the
  // user is not asked.
  const QModelIndexList selected = DirectoryListView->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  if (!FHost.AskYesNo(this, tr(DeleteFolderText))) return;
  DirectoryListView->removeRow(selected.front().row());
}

// The same dialog object is shown again after each duplicate, with the clashing field marked for
// focus. Cancel ends the loop without adding anything.
void TPreferenceForm::ButtonAddFolderClick() {
  TAddFolderDialog dialog(this, FHost);
  while (FHost.Exec(dialog) == QDialog::Accepted) {
    const QString alias = dialog.Alias();
    const QString path = WithoutTrailingDelimiter(dialog.Path());
    bool duplicate = false;
    // The loop stops at the first clash, and the alias is checked before the path. Aliases are
    // compared through service::SameTextASCII. Paths are compared exactly after dropping one
    // trailing '/': "/srv/a/" clashes with "/srv/a", but "/srv/A" does not.
    for (int row = 0; row < DirectoryListView->rowCount() && !duplicate; ++row) {
      if (service::SameTextASCII(ToStd(DirectoryListView->item(row, ColumnAlias)->text()), ToStd(alias))) {
        dialog.SetFocusControlState(affAlias);
        duplicate = true;
      } else if (WithoutTrailingDelimiter(DirectoryListView->item(row, ColumnPath)->text()) == path) {
        // Case matters: on this host two paths that differ only in case are two folders.
        dialog.SetFocusControlState(affPath);
        duplicate = true;
      }
    }
    if (!duplicate) {
      // The row keeps the path as the dialog gave it, trailing '/' included; only the comparison
      // ignores that '/'.
      AddFolderRow(dialog.Alias(), dialog.Path());
      return;
    }
    FHost.ShowMessage(this, tr(DuplicateFolderText));
  }
}

// Checks the account first, and only while its fields are enabled (that is, not anonymous), then
// the folder list. The first failure returns with the dialog still open and the settings
// untouched.
void TPreferenceForm::ButtonOkClick() {
  if (EditUserName->isEnabled() && (EditUserName->text().isEmpty() || EditPassword->text().isEmpty())) {
    FHost.ShowMessage(this, tr(AccountMissingText));
    StartBlink(ShapeIDPW);
    (EditUserName->text().isEmpty() ? EditUserName : EditPassword)->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (DirectoryListView->rowCount() == 0) {
    StartBlink(ShapeHome);  // before the message, so the frame blinks while it is up
    FHost.ShowMessage(this, tr(NoFolderText));
    ButtonAddFolder->setFocus(Qt::OtherFocusReason);
    return;
  }
  // An empty port becomes 21 in the field as well as in the settings.
  if (EditPort->text().isEmpty()) EditPort->setText(QString::number(DefaultPort));

  settings::TPreference& preference = FPreference;
  preference.FAllowAnonymous = ComboBoxSecurity->currentIndex() == 1;
  preference.FGreetingMessage = ToStd(EditServerMessage->text());
  preference.FReadOnly = CheckReadOnly->isChecked();
  preference.FUsername = ToStd(EditUserName->text());
  preference.FPassword = ToStd(EditPassword->text());
  bool number = false;
  // toInt fails on digits beyond int's range, and then 21 is stored.
  const int port = EditPort->text().toInt(&number, 10);
  preference.FPort = number ? port : DefaultPort;  // no range check
  SpinEditMaxUsers->interpretText();               // the text as it stands, also when it still has the focus
  preference.FMaxUsers = SpinEditMaxUsers->value();
  preference.FShowHiddenFiles = CheckBoxShowHiddenFiles->isChecked();
  preference.FShowSystemFiles = CheckBoxShowSystemFiles->isChecked();
  // The four fields are joined with dots as they stand, in field order.
  preference.FIPAddress =
      ToStd(QStringLiteral("%1.%2.%3.%4").arg(EditIP1->text(), EditIP2->text(), EditIP3->text(), EditIP4->text()));
  const std::string language = ToStd(ComboBoxLanguage->currentData().toString());
  // Read before FLanguage is overwritten below, or the comparison would see the new value. The
  // comparison is by combo index: with a stored "de" (index 0), choosing the first item again
  // counts as no change.
  const int storedLanguage = std::max(0, ComboBoxLanguage->findData(FromStd(preference.FLanguage)));
  const bool languageChanged = ComboBoxLanguage->currentIndex() != storedLanguage;
  preference.FLanguage = language;
  // The list is rebuilt from the table rows, each row passed to AddFolder as "alias|path".
  preference.FDirList.clear();
  for (int row = 0; row < DirectoryListView->rowCount(); ++row)
    preference.AddFolder(ToStd(DirectoryListView->item(row, ColumnAlias)->text() + u'|' +
                               DirectoryListView->item(row, ColumnPath)->text()));
  // The settings in memory are changed either way and the server gets them; a store that could not
  // be written is said, as the change would otherwise vanish at the next start without a word.
  if (!preference.SaveToRegistry(settings::SettingsRootPath)) FHost.ShowMessage(this, tr(SaveFailedText));
  // The window's texts are set as it is built; a new language shows in the next run.
  if (languageChanged) FHost.ShowMessage(this, tr(LanguageChangedText));
  // Closes with Accepted, which ShowPreferenceForm reports as true.
  accept();
}

void TPreferenceForm::ButtonCancelClick() { reject(); }

// A new blink first stops any running one and hides its frame, so only one frame blinks at a time.
void TPreferenceForm::StartBlink(TShapeFrame* AShape) {
  StopBlink();
  FBlinkCount = 0;
  FBlinkTarget = AShape;
  TimerBlink->SetEnabled(true);
}

// The frame is left hidden whether the blink ran out or was cut short.
void TPreferenceForm::StopBlink() {
  if (FBlinkTarget) FBlinkTarget->hide();
  FBlinkTarget = nullptr;
  TimerBlink->SetEnabled(false);
}

// Odd ticks show the frame and even ticks hide it: on at ticks 1, 3, 5, 7 and 9, off at 2, 4, 6, 8
// and 10. Tick 11 stops the timer, 1.1 s after the start at 100 ms per tick.
void TPreferenceForm::TimerBlinkTimer() {
  ++FBlinkCount;
  if (FBlinkCount > BlinkTicks) {
    StopBlink();
    return;
  }
  if (FBlinkTarget) FBlinkTarget->setVisible(FBlinkCount % 2 == 1);
}

// Uses the default host. The form lives on the stack only for the modal run.
bool ShowPreferenceForm(QWidget* AParent, settings::TPreference& APreference, settings::TIdIPAddrMon& AIPMon) {
  TPreferenceForm form(AParent, APreference, AIPMon);
  return form.exec() == QDialog::Accepted;
}

}  // namespace kobix::ui
