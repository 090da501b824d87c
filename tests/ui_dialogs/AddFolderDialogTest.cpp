#include "ui/AddFolderDialog.h"

#include "TestDialogHost.h"
#include "common/ScopedVariable.h"
#include "common/TempTree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace kobix::ui {
namespace {

const QString NoAlias = QStringLiteral("경로 별칭을 입력해주세요.");
const QString BadCharacter = QStringLiteral("경로명에는 다음 문자를 사용할 수 없습니다. \\ / : * ? \u201C < > |");
const QString NoPath = QStringLiteral("경로명을 입력해주세요.");
const QString BarInPath = QStringLiteral("경로에는 | 문자를 사용할 수 없습니다.");
const QString LongPath = QStringLiteral("경로가 너무 깁니다. 260자 이하의 경로를 입력해주세요.");
const QString NoFolder = QStringLiteral("존재하지 않는 경로명입니다.");

class AddFolderDialogTest : public ::testing::Test {
 protected:
  AddFolderDialogTest() {
    FTree.MakeFolder("Music");
    FTree.MakeFolder("with|bar");
    FTree.WriteFile("song.mp3", "x");
    // Two folders whose paths are 260 and 261 characters long; Hangul names, so that characters
    // and not bytes are counted.
    FLongest = NestedFolder(260);
    FTooLong = NestedFolder(261);
  }
  // A folder of nested Hangul names under the tree whose full path has ACharacters characters,
  // written with "@" for the tree's root.
  QString NestedFolder(qsizetype ACharacters) const {
    QString relative;
    const qsizetype room = ACharacters - qsizetype(FTree.Root().size()) - 1;
    while (relative.size() < room) {
      if (!relative.isEmpty()) relative += u'/';
      relative += QString(std::min<qsizetype>(50, room - relative.size()), u'\uAC00');
    }
    FTree.MakeFolder(relative.toStdString());
    return "@/" + relative;
  }
  QString Dir(const char* ARelative) const { return QString::fromStdString(FTree.Path(ARelative)); }
  QLineEdit* EditAlias() { return Control<QLineEdit>(FDialog, "EditAlias"); }
  QLineEdit* EditPath() { return Control<QLineEdit>(FDialog, "EditPath"); }

  kobix::test::TTempTree FTree;
  QString FLongest, FTooLong;
  TTestDialogHost FHost;
  TAddFolderDialog FDialog{nullptr, FHost};
};

struct TEntryCase {
  const char* Name;
  QString Alias;
  QString Path;     // "@" stands for the temporary tree's root
  QString Message;  // empty: accepted
};

TEST_F(AddFolderDialogTest, ChecksTheEntriesInOrder) {
  const QString music = QStringLiteral("@/Music");
  const std::vector<TEntryCase> cases = {
      {"empty alias", "", music, NoAlias},
      {"alias of spaces", "   ", music, NoAlias},
      {"alias of control characters", "\t\r\n", music, NoAlias},
      {"alias checked before the path", " ", "", NoAlias},
      {"colon", "a:b", music, BadCharacter},
      {"plain double quote", "a\"b", music, BadCharacter},
      {"typographic quote is allowed", "a\u201Cb", music, {}},
      {"bad character checked before the path", "a|b", "", BadCharacter},
      {"empty path", "Music", "", NoPath},
      {"path of blanks", "Music", " \t ", NoPath},
      {"bar in the path", "Music", "@/with|bar", BarInPath},
      {"path of 260 characters", "Music", FLongest, {}},
      {"path of 261 characters", "Music", FTooLong, LongPath},
      {"a file is no folder", "Music", "@/song.mp3", NoFolder},
      {"missing folder", "Music", "@/Video", NoFolder},
      {"blanks around a folder are kept and checked", "Music", " @/Music", NoFolder},
      {"plain alias", "Music", music, {}},
      {"Hangul alias", "음악", music, {}},
      {"spaces around the alias", "  My Music ", music, {}},
      {"trailing separator", "Music", "@/Music/", {}},
  };
  for (const TEntryCase& entry : cases) {
    SCOPED_TRACE(entry.Name);
    FHost.Messages.clear();
    FDialog.setResult(QDialog::Rejected);
    QString path = entry.Path;
    path.replace(u'@', QString::fromStdString(FTree.Root()));
    EditAlias()->setText(entry.Alias);
    EditPath()->setText(path);
    FDialog.ButtonOkClick();
    if (entry.Message.isEmpty()) {
      EXPECT_TRUE(FHost.Messages.empty());
      EXPECT_EQ(FDialog.result(), QDialog::Accepted);
    } else {
      ASSERT_EQ(FHost.Messages.size(), 1u);
      EXPECT_EQ(FHost.Messages[0].Text, entry.Message);
      EXPECT_EQ(FHost.Messages[0].Owner, &FDialog);
      EXPECT_EQ(FDialog.result(), QDialog::Rejected);
    }
    // Entries are handed back exactly as typed, and a refusal changes neither.
    EXPECT_EQ(FDialog.Alias(), entry.Alias);
    EXPECT_EQ(FDialog.Path(), path);
  }
}

TEST_F(AddFolderDialogTest, EveryCharacterAFileNameMayNotHoldIsRefused) {
  for (const QChar c : QStringLiteral("\\/:*?\"<>|")) {
    SCOPED_TRACE(QString(c).toStdString());
    EXPECT_EQ(TAddFolderDialog::CheckEntries(QStringLiteral("a") + c, Dir("Music")), BadCharacter);
  }
}

struct TBrowseCase {
  const char* Name;
  QString AliasBefore;
  QString Chosen;  // "@" stands for the tree's root
  QString AliasAfter;
  QString PathAfter;
};

TEST_F(AddFolderDialogTest, BrowseFillsThePathAndAnEmptyAlias) {
  const std::vector<TBrowseCase> cases = {
      {"empty alias takes the folder's name", "", "@/Music", "Music", "@/Music"},
      {"typed alias stays", "Songs", "@/Music", "Songs", "@/Music"},
      {"an alias of spaces is content", " ", "@/Music", " ", "@/Music"},
      {"root has no name", "", "/", "", "/"},
      {"cancel changes nothing", "Songs", "", "Songs", "old"},
      {"a file changes nothing", "", "@/song.mp3", "", "old"},
      {"a missing folder changes nothing", "", "@/Video", "", "old"},
  };
  for (const TBrowseCase& entry : cases) {
    SCOPED_TRACE(entry.Name);
    const QString root = QString::fromStdString(FTree.Root());
    EditAlias()->setText(entry.AliasBefore);
    EditPath()->setText(QStringLiteral("old"));
    FHost.ChosenFolder = QString(entry.Chosen).replace(u'@', root);
    Control<QPushButton>(FDialog, "ButtonPath")->click();
    EXPECT_EQ(FHost.ChooserTitles.back(), QStringLiteral("폴더를 선택하세요."));
    EXPECT_EQ(FHost.ChooserOwner, &FDialog);
    EXPECT_EQ(FDialog.Alias(), entry.AliasAfter);
    EXPECT_EQ(FDialog.Path(), QString(entry.PathAfter).replace(u'@', root));
    EXPECT_TRUE(FHost.Messages.empty());
  }
}

// The chooser opens at the user's home folder, not at the folder the program happened to be
// started from; a folder already typed is where it opens instead.
TEST_F(AddFolderDialogTest, TheChooserOpensAtTheTypedFolderOrTheHomeFolder) {
  FTree.MakeFolder("home");
  const kobix::test::TScopedVariable home("HOME", FTree.Path("home"));
  ASSERT_NE(QDir::currentPath(), Dir("home"));
  const struct {
    const char* Name;
    QString Typed;
    QString Start;
  } cases[] = {
      {"nothing typed", "", Dir("home")},
      {"a folder typed", Dir("Music"), Dir("Music")},
      {"a missing folder typed", Dir("Video"), Dir("home")},
      {"a file typed", Dir("song.mp3"), Dir("home")},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.Name);
    EditPath()->setText(entry.Typed);
    Control<QPushButton>(FDialog, "ButtonPath")->click();  // cancelled: nothing changes
    ASSERT_FALSE(FHost.FolderChooserStarts.empty());
    EXPECT_EQ(FHost.FolderChooserStarts.back(), entry.Start);
    EXPECT_EQ(FDialog.Path(), entry.Typed);
  }
}

TEST_F(AddFolderDialogTest, ShowingFocusesTheBrowseButtonOrTheAlias) {
  EXPECT_EQ(FDialog.FocusControlState(), affPath);
  FDialog.show();
  EXPECT_EQ(FocusedName(FDialog), QStringLiteral("ButtonPath"));
  FDialog.hide();
  FDialog.SetFocusControlState(affAlias);
  FDialog.show();
  EXPECT_EQ(FocusedName(FDialog), QStringLiteral("EditAlias"));
  FDialog.hide();
  FDialog.SetFocusControlState(affPath);
  FDialog.show();
  EXPECT_EQ(FocusedName(FDialog), QStringLiteral("ButtonPath"));
}

TEST_F(AddFolderDialogTest, CancelRejects) {
  EditAlias()->setText(QStringLiteral("Music"));
  EditPath()->setText(Dir("Music"));
  FDialog.setResult(QDialog::Accepted);
  Control<QPushButton>(FDialog, "ButtonCancel")->click();
  EXPECT_EQ(FDialog.result(), QDialog::Rejected);
  EXPECT_TRUE(FHost.Messages.empty());
}

TEST_F(AddFolderDialogTest, WindowAndCaptions) {
  EXPECT_EQ(FDialog.windowTitle(), QStringLiteral("경로추가"));
  EXPECT_EQ(FDialog.size(), QSize(425, 114));
  EXPECT_EQ(Control<QPushButton>(FDialog, "ButtonOk")->text(), QStringLiteral("확인"));
  EXPECT_TRUE(Control<QPushButton>(FDialog, "ButtonOk")->isDefault());
  // The browse button keeps to the right edge as the window widens.
  FDialog.show();
  auto* browse = Control<QPushButton>(FDialog, "ButtonPath");
  const int gap = FDialog.width() - browse->geometry().right();
  FDialog.resize(700, 114);
  QCoreApplication::processEvents();
  EXPECT_EQ(FDialog.width() - browse->geometry().right(), gap);
  EXPECT_GT(EditPath()->width(), 400);
}

}  // namespace
}  // namespace kobix::ui
