#include "ui/AdvancedTlsSection.h"

#include "platform/Tls.h"
#include "ui/AdvancedControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kobix::ui {

namespace {

// The modes in the order of the settings' TlsMode values 0, 1 and 2.
const char* const ModeTexts[] = {QT_TRANSLATE_NOOP("AdvancedTlsSection", "사용 안 함"),
                                 QT_TRANSLATE_NOOP("AdvancedTlsSection", "명시적 TLS (클라이언트가 요청할 때)"),
                                 QT_TRANSLATE_NOOP("AdvancedTlsSection", "TLS 필수 (로그인 전부터 모든 전송)")};
constexpr int ModeRequire = 2;

const char* const CertChooserTitle = QT_TRANSLATE_NOOP("AdvancedTlsSection", "인증서 파일(PEM)을 선택하세요.");
const char* const KeyChooserTitle = QT_TRANSLATE_NOOP("AdvancedTlsSection", "개인 키 파일(PEM)을 선택하세요.");
const char* const PemFilter =
    QT_TRANSLATE_NOOP("AdvancedTlsSection", "PEM 파일 (*.pem *.crt *.cer *.key);;모든 파일 (*)");

const char* const KeyWithoutCertText = QT_TRANSLATE_NOOP(
    "AdvancedTlsSection", "개인 키 파일만 지정할 수는 없습니다.\n인증서 파일도 지정하거나 개인 키 파일을 비워 두세요.");
const char* const NoCertFileText = QT_TRANSLATE_NOOP("AdvancedTlsSection", "인증서 파일을 찾을 수 없습니다.\n%1");
const char* const NoKeyFileText = QT_TRANSLATE_NOOP("AdvancedTlsSection", "개인 키 파일을 찾을 수 없습니다.\n%1");
const char* const EncryptedKeyText = QT_TRANSLATE_NOOP(
    "AdvancedTlsSection", "개인 키가 암호로 보호되어 있습니다.\n암호를 푼 개인 키 파일을 지정하세요.\n%1");
const char* const UnusablePairText = QT_TRANSLATE_NOOP(
    "AdvancedTlsSection",
    "인증서와 개인 키를 쓸 수 없습니다.\nPEM 형식인지, 개인 키가 인증서와 짝이 맞는지 확인하세요.\n(%1)");
const char* const NoKeyInCertText = QT_TRANSLATE_NOOP(
    "AdvancedTlsSection",
    "인증서 파일에서 인증서와 개인 키를 읽지 못했습니다.\n개인 키가 따로 있으면 개인 키 파일을 지정하세요.\n(%1)");

// A text of this section in the window's language.
QString Tr(const char* AText) { return QCoreApplication::translate("AdvancedTlsSection", AText); }

// Whether the PEM file holds a private key protected by a pass phrase (PKCS #8 or the older
// OpenSSL form). Reading such a key would ask for the pass phrase on the terminal, if there is
// one, and the window would wait for it. Key files are small; the start of the file is enough.
bool HoldsEncryptedKey(const QString& AFileName) {
  constexpr qint64 ScanLimit = 1 << 20;
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(ScanLimit);
  return head.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----") || head.contains("Proc-Type: 4,ENCRYPTED");
}

class TTlsSection : public IAdvancedSection {
 public:
  TTlsSection(IDialogHost& AHost, const std::string& ATlsFingerprint)
      : FHost(AHost), FFingerprintText(QString::fromStdString(ATlsFingerprint)) {}

  QGroupBox* Build(QWidget* AParent) override {
    QGroupBox* group =
        NewGroup(AParent, "GroupTls", QCoreApplication::translate("AdvancedTlsSection", "FTPS (TLS 암호화)"));
    FMode = Named(new QComboBox(group), "ComboTlsMode");
    for (const char* text : ModeTexts) FMode->addItem(Tr(text));
    FCert = Named(new QLineEdit(group), "EditTlsCert");
    FCert->setPlaceholderText(
        QCoreApplication::translate("AdvancedTlsSection", "비워 두면 자체 서명 인증서를 만들어 씀"));
    FKey = Named(new QLineEdit(group), "EditTlsKey");
    FKey->setPlaceholderText(QCoreApplication::translate("AdvancedTlsSection", "비워 두면 인증서 파일에서 읽음"));
    FCertButton = Named(new QPushButton(QCoreApplication::translate("AdvancedTlsSection", "찾아보기..."), group),
                        "ButtonTlsCert");
    FKeyButton =
        Named(new QPushButton(QCoreApplication::translate("AdvancedTlsSection", "찾아보기..."), group), "ButtonTlsKey");
    FClearAnonymous = Named(
        new QCheckBox(
            QCoreApplication::translate("AdvancedTlsSection", "TLS 필수여도 익명 사용자는 암호화 없이 접속 허용(&N)"),
            group),
        "CheckTlsClearAnonymous");
    auto* fingerprint = Named(new QLineEdit(FFingerprintText, group), "EditTlsFingerprint");
    fingerprint->setReadOnly(true);
    fingerprint->setPlaceholderText(QCoreApplication::translate("AdvancedTlsSection", "TLS가 켜진 뒤에 표시됩니다"));
    fingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The whole fingerprint stays visible, to be compared pair by pair with a client's.
    if (!FFingerprintText.isEmpty())
      fingerprint->setMinimumWidth(
          fingerprint->fontMetrics().horizontalAdvance(FFingerprintText + QStringLiteral("  ")));

    auto* form = new QFormLayout(group);
    form->addRow(QCoreApplication::translate("AdvancedTlsSection", "TLS 사용(&S)"), FMode);
    form->addRow(QCoreApplication::translate("AdvancedTlsSection", "인증서 파일(&C)"), WithButton(FCert, FCertButton));
    form->addRow(QCoreApplication::translate("AdvancedTlsSection", "개인 키 파일(&K)"), WithButton(FKey, FKeyButton));
    form->addRow(FClearAnonymous);
    form->addRow(QCoreApplication::translate("AdvancedTlsSection", "인증서 SHA-256 지문"), fingerprint);

    QObject::connect(FMode, &QComboBox::currentIndexChanged, group, [this](int AMode) { ShowMode(AMode); });
    QObject::connect(FCertButton, &QPushButton::clicked, group, [this] { Choose(FCert, Tr(CertChooserTitle)); });
    QObject::connect(FKeyButton, &QPushButton::clicked, group, [this] { Choose(FKey, Tr(KeyChooserTitle)); });
    return group;
  }

  void Load(const settings::TPreference& APreference) override {
    FMode->setCurrentIndex(APreference.FTlsMode);
    FCert->setText(QString::fromStdString(APreference.FTlsCertFile));
    FKey->setText(QString::fromStdString(APreference.FTlsKeyFile));
    FClearAnonymous->setChecked(APreference.FTlsClearAnonymous);
    ShowMode(FMode->currentIndex());
  }

  // The files matter only while TLS is on; then they must load as the server would load them.
  QString Check() const override {
    if (FMode->currentIndex() <= 0) return {};
    const QString cert = FCert->text();
    const QString key = FKey->text();
    if (cert.isEmpty()) return key.isEmpty() ? QString() : Tr(KeyWithoutCertText);
    // Only regular files: a pipe or a device would keep the window waiting for its end.
    if (!QFileInfo(cert).isFile()) return Tr(NoCertFileText).arg(cert);
    if (!key.isEmpty() && !QFileInfo(key).isFile()) return Tr(NoKeyFileText).arg(key);
    if (const QString keyFile = key.isEmpty() ? cert : key; HoldsEncryptedKey(keyFile))
      return Tr(EncryptedKeyText).arg(keyFile);
    try {
      const platform::TTlsFiles files = platform::ResolveTlsFiles(cert.toStdString(), key.toStdString(), {});
      platform::TTlsContext::FromFiles(files.CertFile, files.KeyFile);
    } catch (const platform::ETlsError& e) {
      return Tr(key.isEmpty() ? NoKeyInCertText : UnusablePairText).arg(QString::fromStdString(e.what()));
    }
    return {};
  }

  void Store(settings::TPreference& APreference) const override {
    APreference.FTlsMode = FMode->currentIndex();
    APreference.FTlsCertFile = FCert->text().toStdString();
    APreference.FTlsKeyFile = FKey->text().toStdString();
    APreference.FTlsClearAnonymous = FClearAnonymous->isChecked();
  }

 private:
  static QWidget* WithButton(QLineEdit* AEdit, QPushButton* AButton) {
    auto* row = new QWidget(AEdit->parentWidget());
    row->setFocusProxy(AEdit);  // the label's shortcut goes to the field
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AEdit, 1);
    layout->addWidget(AButton);
    return row;
  }

  // The files are used only with TLS on; clear-text anonymous sessions only when TLS is required.
  void ShowMode(int AMode) {
    for (QWidget* control : {static_cast<QWidget*>(FCert), static_cast<QWidget*>(FKey),
                             static_cast<QWidget*>(FCertButton), static_cast<QWidget*>(FKeyButton)})
      control->setEnabled(AMode > 0);
    FClearAnonymous->setEnabled(AMode == ModeRequire);
  }

  void Choose(QLineEdit* AEdit, const QString& ATitle) {
    const QString chosen = FHost.ChooseFile(AEdit->window(), ATitle, AEdit->text(), Tr(PemFilter));
    if (!chosen.isEmpty()) AEdit->setText(chosen);
  }

  IDialogHost& FHost;
  QString FFingerprintText;
  QComboBox* FMode = nullptr;
  QLineEdit* FCert = nullptr;
  QLineEdit* FKey = nullptr;
  QPushButton* FCertButton = nullptr;
  QPushButton* FKeyButton = nullptr;
  QCheckBox* FClearAnonymous = nullptr;
};

}  // namespace

std::unique_ptr<IAdvancedSection> NewTlsSection(IDialogHost& AHost, const std::string& ATlsFingerprint) {
  return std::make_unique<TTlsSection>(AHost, ATlsFingerprint);
}

}  // namespace kobix::ui
