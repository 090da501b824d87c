#include "PreferenceFormFixture.h"
#include "ui/AddFolderDialog.h"

namespace kobix::ui {
namespace {

const QString Duplicate = QStringLiteral("동일한 폴더가 이미 존재합니다.");

/// One showing of the add-folder dialog: the entries the user makes (when given) and whether they
/// press OK or cancel.
struct TShowing {
  QString Alias;
  QString Path;
  bool Ok;
};

class PreferenceFormFoldersTest : public PreferenceFormFixture {
 protected:
  /// Presses "추가(&A)" and plays the showings in turn; returns the focus seen at each showing.
  QStringList AddFolder(std::vector<TShowing> AShowings) {
    QStringList focus;
    size_t next = 0;
    FHost.OnExec = [&](QDialog& ADialog) {
      focus.append(FocusedName(ADialog));
      if (next >= AShowings.size()) return;
      const TShowing& showing = AShowings[next++];
      Control<QLineEdit>(ADialog, "EditAlias")->setText(showing.Alias);
      Control<QLineEdit>(ADialog, "EditPath")->setText(showing.Path);
      Control<QPushButton>(ADialog, showing.Ok ? "ButtonOk" : "ButtonCancel")->click();
    };
    Get<QPushButton>("ButtonAddFolder")->click();
    FHost.OnExec = nullptr;
    return focus;
  }
};

struct TDuplicateCase {
  const char* Name;
  QString Alias;
  QString Path;     // "@" stands for the temporary tree's root
  QString Refocus;  // the focus when the dialog is shown again; empty: the folder was added
};

TEST_F(PreferenceFormFoldersTest, DuplicatesReshowTheDialogWithTheFocusOnTheFieldAtFault) {
  FTree.MakeFolder("Other");
  FTree.MakeFolder("music");
  const std::vector<TDuplicateCase> cases = {
      {"alias in other case", "mUSIC", "@/Other", "EditAlias"},
      {"alias equal only under Unicode case folding is another alias", "MUS\u0130C", "@/Other", ""},
      {"path", "Songs", "@/Music", "ButtonPath"},
      {"path with one trailing separator", "Songs", "@/Music/", "ButtonPath"},
      {"path in other case is another folder here", "Songs", "@/music", ""},
      {"alias and path of one row: the alias", "Music", "@/Music", "EditAlias"},
      // Row 1's path comes before row 2's alias.
      {"path of an earlier row before the alias of a later one", "Video", "@/Music", "ButtonPath"},
      {"a new folder", "Other", "@/Other", ""},
  };
  const QString root = QString::fromStdString(FTree.Root());
  for (const TDuplicateCase& entry : cases) {
    SCOPED_TRACE(entry.Name);
    Open();
    FHost.Messages.clear();
    const QString path = QString(entry.Path).replace(u'@', root);
    const QStringList focus = AddFolder({{entry.Alias, path, true}, {{}, {}, false}});
    const QStringList before = {"Music|" + Dir("Music"), "Video|" + Dir("Video")};
    if (entry.Refocus.isEmpty()) {
      EXPECT_EQ(focus, QStringList({"ButtonPath"}));
      EXPECT_TRUE(FHost.Messages.empty());
      EXPECT_EQ(Rows(), before + QStringList({entry.Alias + u'|' + path}));
    } else {
      EXPECT_EQ(focus, QStringList({"ButtonPath", entry.Refocus}));
      EXPECT_EQ(FHost.MessageTexts(), std::vector<QString>{Duplicate});
      EXPECT_EQ(FHost.Messages[0].Owner, FForm.get());
      EXPECT_EQ(Rows(), before);
    }
  }
}

TEST_F(PreferenceFormFoldersTest, TheReshownDialogKeepsTheEntriesUntilTheyAreMended) {
  Open();
  FTree.MakeFolder("Other");
  QStringList seen;
  int showing = 0;
  FHost.OnExec = [&](QDialog& ADialog) {
    auto* alias = Control<QLineEdit>(ADialog, "EditAlias");
    auto* path = Control<QLineEdit>(ADialog, "EditPath");
    seen.append(FocusedName(ADialog) + u' ' + alias->text());
    if (showing++ == 0) {
      alias->setText(QStringLiteral("music"));
      path->setText(Dir("Other"));
    } else {
      alias->setText(QStringLiteral(" Other "));  // added exactly as typed
    }
    Control<QPushButton>(ADialog, "ButtonOk")->click();
  };
  Get<QPushButton>("ButtonAddFolder")->click();
  EXPECT_EQ(seen, QStringList({"ButtonPath ", "EditAlias music"}));
  EXPECT_EQ(FHost.ExecCount, 2);
  EXPECT_EQ(Rows().back(), " Other |" + Dir("Other"));
  EXPECT_EQ(FPreference.FDirList.size(), 2u);  // the settings wait for OK
}

TEST_F(PreferenceFormFoldersTest, AnEntryTheDialogRefusesNeverReachesTheList) {
  Open();
  // The dialog keeps itself open on a refusal; the user then cancels.
  FHost.OnExec = [&](QDialog& ADialog) {
    Control<QLineEdit>(ADialog, "EditAlias")->setText(QStringLiteral("a:b"));
    Control<QLineEdit>(ADialog, "EditPath")->setText(Dir("Music"));
    Control<QPushButton>(ADialog, "ButtonOk")->click();
    EXPECT_EQ(ADialog.result(), QDialog::Rejected);
    Control<QPushButton>(ADialog, "ButtonCancel")->click();
  };
  Get<QPushButton>("ButtonAddFolder")->click();
  EXPECT_EQ(FHost.ExecCount, 1);
  EXPECT_EQ(FHost.Messages.size(), 1u);
  EXPECT_EQ(Rows().size(), 2);
}

}  // namespace
}  // namespace kobix::ui
