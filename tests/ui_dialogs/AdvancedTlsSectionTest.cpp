// The FTPS group of the advanced settings dialog: it shows the stored TLS settings and the
// fingerprint in use, OK stores what its controls hold once the named files load as a certificate
// and its key, anything else is refused with a message and nothing stored, and a dialog taken back
// untouched leaves the settings file as it was, byte for byte.

#include "TestDialogHost.h"
#include "UserSettingsFixture.h"
#include "common/EncryptedKey.h"
#include "platform/Tls.h"
#include "ui/AdvancedSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

namespace kobix::ui {
namespace {

const std::string Fingerprint =
    "3A:7F:0C:91:5E:22:B4:D8:6A:01:FF:47:9C:E3:10:8B:5D:2E:76:C0:A9:34:1B:E8:F2:65:0D:83:4C:B7:19:AE";
const std::string SettingsFile = "config/KOBIXServer/settings.json";

// A P-256 key protected by the pass phrase "secret": in the PKCS #8 form (shared) and in OpenSSL's older one.
using test::EncryptedKey;
const std::string LegacyEncryptedKey = R"(-----BEGIN EC PRIVATE KEY-----
Proc-Type: 4,ENCRYPTED
DEK-Info: AES-128-CBC,7BED4FD841B9E6D8A4E3DD01C59B4442

dMqYxQmwkJcJ/792UgK+yO+OLFYCyuBgvpWgIKoADhyJiLJ+IrLsZLWVveomv8uk
Uylg3e96okN3X6Flb5mUI30/L9P4jVYj8IoPDyS7EwXN0cFG3eDSa098Sufx1VVz
mldH3JYgt+EkqFEPVIyOb71PbfJYc/mTu6H5drB1oE4=
-----END EC PRIVATE KEY-----
)";

// One self-signed certificate and key, made once for every test (a key takes a while to make).
struct TPair {
  std::string CertFile, KeyFile, CertText, KeyText;
};
const TPair& Pair(int AIndex) {
  static kobix::test::TTempTree tree;
  static TPair pairs[2];
  TPair& pair = pairs[AIndex];
  if (pair.CertFile.empty()) {
    const std::string name = "pair" + std::to_string(AIndex);
    platform::CreateSelfSignedCertificate(tree.Path(name + "-cert.pem"), tree.Path(name + "-key.pem"), name);
    pair = {tree.Path(name + "-cert.pem"), tree.Path(name + "-key.pem"), tree.ReadFile(name + "-cert.pem"),
            tree.ReadFile(name + "-key.pem")};
  }
  return pair;
}

class AdvancedTlsSectionTest : public settings::UserSettingsFixture {
 protected:
  TAdvancedSettingsDialog& Open(const std::string& AFingerprint = {}) {
    FDialog = std::make_unique<TAdvancedSettingsDialog>(nullptr, FPreference, FHost, AFingerprint);
    return *FDialog;
  }
  template <typename T>
  T* Get(const char* AName) const {
    return Control<T>(*FDialog, AName);
  }
  void Fill(int AMode, const std::string& ACert, const std::string& AKey) {
    Get<QComboBox>("ComboTlsMode")->setCurrentIndex(AMode);
    Get<QLineEdit>("EditTlsCert")->setText(QString::fromStdString(ACert));
    Get<QLineEdit>("EditTlsKey")->setText(QString::fromStdString(AKey));
  }
  /// A file in the test's own tree, with that content; its full path.
  std::string File(const std::string& AName, const std::string& AContent) const {
    FTree.WriteFile(AName, AContent);
    return FTree.Path(AName);
  }

  settings::TPreference FPreference;
  TTestDialogHost FHost;
  std::unique_ptr<TAdvancedSettingsDialog> FDialog;
};

// Each mode shows its controls: the files only with TLS on, clear-text anonymous only when required.
TEST_F(AdvancedTlsSectionTest, ShowsTheStoredValuesAndEnablesWhatTheModeUses) {
  FPreference.FTlsCertFile = "/etc/ssl/ftp-cert.pem";
  FPreference.FTlsKeyFile = "/etc/ssl/private/ftp-key.pem";
  FPreference.FTlsClearAnonymous = true;
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    FPreference.FTlsMode = mode;
    Open(mode == 0 ? std::string() : Fingerprint);
    EXPECT_EQ(Get<QComboBox>("ComboTlsMode")->currentIndex(), mode);
    EXPECT_EQ(Get<QLineEdit>("EditTlsCert")->text(), QStringLiteral("/etc/ssl/ftp-cert.pem"));
    EXPECT_EQ(Get<QLineEdit>("EditTlsKey")->text(), QStringLiteral("/etc/ssl/private/ftp-key.pem"));
    EXPECT_TRUE(Get<QCheckBox>("CheckTlsClearAnonymous")->isChecked());
    for (const char* name : {"EditTlsCert", "EditTlsKey", "ButtonTlsCert", "ButtonTlsKey"})
      EXPECT_EQ(Get<QWidget>(name)->isEnabled(), mode != 0) << name;
    EXPECT_EQ(Get<QCheckBox>("CheckTlsClearAnonymous")->isEnabled(), mode == 2);
    auto* fingerprint = Get<QLineEdit>("EditTlsFingerprint");
    EXPECT_TRUE(fingerprint->isReadOnly());
    EXPECT_EQ(fingerprint->text().toStdString(), mode == 0 ? std::string() : Fingerprint);
  }
  // The mode chosen in the dialog, not the stored one, decides.
  Get<QComboBox>("ComboTlsMode")->setCurrentIndex(1);
  EXPECT_FALSE(Get<QCheckBox>("CheckTlsClearAnonymous")->isEnabled());
  Get<QComboBox>("ComboTlsMode")->setCurrentIndex(0);
  EXPECT_FALSE(Get<QLineEdit>("EditTlsCert")->isEnabled());
}

TEST_F(AdvancedTlsSectionTest, OkStoresAPairThatLoads) {
  const std::string combined = File("combined.pem", Pair(0).CertText + Pair(0).KeyText);
  struct TRow {
    const char* Name;
    int Mode;
    std::string Cert, Key;
    bool ClearAnonymous;
  };
  const TRow rows[] = {
      {"self-signed", 1, "", "", false},
      {"own pair", 2, Pair(0).CertFile, Pair(0).KeyFile, true},
      {"key inside the certificate file", 1, combined, "", false},
      // Off, the files are kept as typed and not looked at.
      {"off", 0, FTree.Path("gone.pem"), FTree.Path("gone-key.pem"), false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    Open();
    Fill(row.Mode, row.Cert, row.Key);
    Get<QCheckBox>("CheckTlsClearAnonymous")->setChecked(row.ClearAnonymous);
    FDialog->ButtonOkClick();
    EXPECT_EQ(FHost.MessageTexts(), std::vector<QString>());
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    for (const settings::TPreference& stored : {FPreference, Loaded()}) {
      EXPECT_EQ(stored.FTlsMode, row.Mode);
      EXPECT_EQ(stored.FTlsCertFile, row.Cert);
      EXPECT_EQ(stored.FTlsKeyFile, row.Key);
      EXPECT_EQ(stored.FTlsClearAnonymous, row.ClearAnonymous);
    }
  }
  // Making a self-signed certificate is left to the server when the settings are applied.
  EXPECT_FALSE(FTree.Exists("config/KOBIXServer/tls-certificate.pem"));
}

TEST_F(AdvancedTlsSectionTest, FilesThatCannotBeUsedAreRefusedAndNothingIsStored) {
  const std::string garbage = File("garbage.pem", "not a certificate\n");
  // Reading either would ask for the pass phrase on a terminal and keep the window waiting.
  const std::string encrypted = File("encrypted-key.pem", EncryptedKey);
  const std::string encryptedInside = File("with-key.pem", Pair(0).CertText + LegacyEncryptedKey);
  const QString encryptedText =
      QStringLiteral("개인 키가 암호로 보호되어 있습니다.\n암호를 푼 개인 키 파일을 지정하세요.\n");
  FTree.MakeFolder("folder.pem");
  struct TRow {
    const char* Name;
    std::string Cert, Key;
    QString Message;  // the start of it; a library's reason may follow
  };
  const TRow rows[] = {
      {"key without a certificate", "", Pair(0).KeyFile,
       QStringLiteral("개인 키 파일만 지정할 수는 없습니다.\n인증서 파일도 지정하거나 개인 키 파일을 비워 두세요.")},
      {"missing certificate", FTree.Path("missing.pem"), Pair(0).KeyFile,
       QStringLiteral("인증서 파일을 찾을 수 없습니다.\n") + QString::fromStdString(FTree.Path("missing.pem"))},
      {"a folder as certificate", FTree.Path("folder.pem"), "",
       QStringLiteral("인증서 파일을 찾을 수 없습니다.\n") + QString::fromStdString(FTree.Path("folder.pem"))},
      {"a device as certificate", "/dev/zero", Pair(0).KeyFile,
       QStringLiteral("인증서 파일을 찾을 수 없습니다.\n/dev/zero")},
      {"missing key", Pair(0).CertFile, FTree.Path("missing-key.pem"),
       QStringLiteral("개인 키 파일을 찾을 수 없습니다.\n") + QString::fromStdString(FTree.Path("missing-key.pem"))},
      {"certificate without its key", Pair(0).CertFile, "",
       QStringLiteral(
           "인증서 파일에서 인증서와 개인 키를 읽지 못했습니다.\n개인 키가 따로 있으면 개인 키 파일을 지정하세요.\n(")},
      {"key of another certificate", Pair(0).CertFile, Pair(1).KeyFile,
       QStringLiteral(
           "인증서와 개인 키를 쓸 수 없습니다.\nPEM 형식인지, 개인 키가 인증서와 짝이 맞는지 확인하세요.\n(")},
      {"key with a pass phrase", Pair(0).CertFile, encrypted, encryptedText + QString::fromStdString(encrypted)},
      {"key with a pass phrase inside the certificate file", encryptedInside, "",
       encryptedText + QString::fromStdString(encryptedInside)},
      {"no PEM at all", garbage, Pair(0).KeyFile,
       QStringLiteral(
           "인증서와 개인 키를 쓸 수 없습니다.\nPEM 형식인지, 개인 키가 인증서와 짝이 맞는지 확인하세요.\n(")},
  };
  FPreference.FTlsMode = 1;
  ASSERT_TRUE(FPreference.SaveToRegistry(settings::SettingsRootPath));
  const std::string savedBytes = FTree.ReadFile(SettingsFile);
  for (const int mode : {1, 2}) {
    for (const TRow& row : rows) {
      SCOPED_TRACE(std::string(row.Name) + " in mode " + std::to_string(mode));
      FHost.Messages.clear();
      Open();
      Fill(mode, row.Cert, row.Key);
      FDialog->ButtonOkClick();
      ASSERT_EQ(FHost.Messages.size(), 1u);
      EXPECT_TRUE(FHost.Messages[0].Text.startsWith(row.Message)) << FHost.Messages[0].Text.toStdString();
      EXPECT_EQ(FHost.Messages[0].Owner, FDialog.get());
      EXPECT_NE(FDialog->result(), QDialog::Accepted);
      EXPECT_EQ(FPreference.FTlsMode, 1);
      EXPECT_EQ(FPreference.FTlsCertFile, "");
      EXPECT_EQ(FPreference.FTlsKeyFile, "");
      EXPECT_EQ(FTree.ReadFile(SettingsFile), savedBytes);
    }
  }
}

// OK without a change writes the settings file as it was: for a first start, with every switch
// on, with TLS off and files that are gone, and with a ban count but no ban time (which bans nobody;
// the daemon stores it for --ban-minutes 0).
TEST_F(AdvancedTlsSectionTest, UntouchedDialogKeepsTheSettingsFileByteForByte) {
  struct TRow {
    const char* Name;
    std::function<void(settings::TPreference&)> Change;
  };
  const TRow rows[] = {
      {"first start", [](settings::TPreference&) {}},
      {"every switch on",
       [](settings::TPreference& APreference) {
         APreference.FTlsMode = 2;
         APreference.FTlsCertFile = Pair(0).CertFile;
         APreference.FTlsKeyFile = Pair(0).KeyFile;
         APreference.FTlsClearAnonymous = true;
         APreference.FPasvPortMin = 40000;
         APreference.FPasvPortMax = 40100;
         APreference.FPasvAddress = "ftp.example.org";
         APreference.FIPv6 = true;
         APreference.FIdleTimeout = 300;
         APreference.FLoginTimeout = 30;
         APreference.FMaxPerAddress = 2;
         APreference.FBanAfter = 10;
         APreference.FBanMinutes = 15;
         APreference.FSharedReads = true;
       }},
      {"TLS off, files gone",
       [this](settings::TPreference& APreference) {
         APreference.FTlsCertFile = FTree.Path("gone.pem");
         APreference.FTlsKeyFile = FTree.Path("gone-key.pem");
         APreference.FTlsClearAnonymous = true;
       }},
      {"ban count without a ban time",
       [](settings::TPreference& APreference) {
         APreference.FBanAfter = 5;
         APreference.FBanMinutes = 0;
       }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    std::filesystem::remove(FTree.Path(SettingsFile));
    FPreference = Loaded();
    row.Change(FPreference);
    ASSERT_TRUE(FPreference.SaveToRegistry(settings::SettingsRootPath));
    const std::string before = FTree.ReadFile(SettingsFile);
    const service::TNetworkOptions options = FPreference.NetworkOptions();
    Open(Fingerprint).ButtonOkClick();
    ASSERT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(FTree.ReadFile(SettingsFile), before);
    EXPECT_EQ(FPreference.NetworkOptions(), options);
  }
}

// Each label's shortcut puts the cursor in its field, also where a browse button shares the row.
TEST_F(AdvancedTlsSectionTest, LabelShortcutsFocusTheirFields) {
  FPreference.FTlsMode = 1;
  Open();
  const std::pair<QString, QString> rows[] = {{QStringLiteral("TLS 사용(&S)"), QStringLiteral("ComboTlsMode")},
                                              {QStringLiteral("인증서 파일(&C)"), QStringLiteral("EditTlsCert")},
                                              {QStringLiteral("개인 키 파일(&K)"), QStringLiteral("EditTlsKey")}};
  for (const auto& [text, field] : rows) {
    SCOPED_TRACE(text.toStdString());
    QLabel* label = nullptr;
    for (QLabel* candidate : Get<QWidget>("GroupTls")->findChildren<QLabel*>())
      if (candidate->text() == text) label = candidate;
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->buddy(), nullptr);
    label->buddy()->setFocus(Qt::ShortcutFocusReason);  // what the label does on its shortcut
    EXPECT_EQ(FocusedName(*FDialog), field);
  }
}

// Each browse button opens the file chooser where its field points and takes the chosen file; a
// cancelled chooser leaves the field as it was.
TEST_F(AdvancedTlsSectionTest, BrowseButtonsFillTheirFields) {
  FPreference.FTlsMode = 1;
  FPreference.FTlsCertFile = "/etc/ssl/old-cert.pem";
  Open();
  struct TRow {
    const char* Button;
    const char* Edit;
    QString Title;
  };
  const TRow rows[] = {{"ButtonTlsCert", "EditTlsCert", QStringLiteral("인증서 파일(PEM)을 선택하세요.")},
                       {"ButtonTlsKey", "EditTlsKey", QStringLiteral("개인 키 파일(PEM)을 선택하세요.")}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Button);
    const QString before = Get<QLineEdit>(row.Edit)->text();
    FHost.ChosenFile.clear();
    Get<QPushButton>(row.Button)->click();
    EXPECT_EQ(Get<QLineEdit>(row.Edit)->text(), before);
    FHost.ChosenFile = QStringLiteral("/home/jiwoo/tls/chosen.pem");
    Get<QPushButton>(row.Button)->click();
    EXPECT_EQ(Get<QLineEdit>(row.Edit)->text(), FHost.ChosenFile);
    EXPECT_EQ(FHost.ChooserTitles.back(), row.Title);
    EXPECT_EQ(FHost.ChooserOwner, FDialog.get());
  }
  EXPECT_EQ(FHost.FileChooserStarts,
            (std::vector<QString>{QStringLiteral("/etc/ssl/old-cert.pem"), QStringLiteral("/etc/ssl/old-cert.pem"),
                                  QString(), QString()}));
}

}  // namespace
}  // namespace kobix::ui
