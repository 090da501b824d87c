/*
 * Each test writes values into the per-user store, either through Store or by saving a TPreference
 * with SaveToRegistry. It then builds a new TPreference with Loaded and compares the fields. A
 * blank TPreference holds empty values, while loading supplies the defaults, a generated password
 * and the Home folder, and creates the settings key and that folder. Folder entries live under a
 * Folders subkey as alias|path text, and the password is stored encrypted through
 * PasswordProtection.
 */
#include "settings/PreferenceUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "UserSettingsFixture.h"
#include "platform/UserFolders.h"
#include "settings/PasswordProtection.h"

namespace kobix::settings {
namespace {

using service::TFTPDirectoryAlias;
using TFolders = std::vector<TFTPDirectoryAlias>;

class PreferenceTest : public UserSettingsFixture {};

TEST_F(PreferenceTest, ANewInstanceIsEmpty) {
  const TPreference preference;
  // A constructed TPreference carries no defaults: port 0 and no folders until something loads it.
  EXPECT_EQ(preference.FGreetingMessage, "");
  EXPECT_FALSE(preference.FAllowAnonymous);
  EXPECT_FALSE(preference.FReadOnly);
  EXPECT_EQ(preference.FUsername, "");
  EXPECT_EQ(preference.FPassword, "");
  EXPECT_EQ(preference.FPort, 0);
  EXPECT_EQ(preference.FMaxUsers, 0);
  EXPECT_TRUE(preference.FDirList.empty());
  EXPECT_FALSE(preference.FShowHiddenFiles || preference.FShowSystemFiles);
  EXPECT_EQ(preference.FIPAddress, "");
}

TEST_F(PreferenceTest, AFirstStartGetsTheDefaultsAndTheHomeFolder) {
  // Loading from an empty store fills in the first-start values checked below.
  const TPreference preference = Loaded();
  EXPECT_EQ(preference.FGreetingMessage, "Welcome to KOBIX server.");
  EXPECT_FALSE(preference.FAllowAnonymous);
  EXPECT_TRUE(preference.FReadOnly);
  EXPECT_EQ(preference.FUsername, "trelvox");
  EXPECT_TRUE(preference.FPasswordMade);
  // The made password differs from the built-in one.
  EXPECT_FALSE(preference.HasBuiltInPassword());
  EXPECT_EQ(preference.FPort, 21);
  EXPECT_EQ(preference.FMaxUsers, 3);
  EXPECT_FALSE(preference.FShowHiddenFiles || preference.FShowSystemFiles);
  EXPECT_FALSE(preference.FShowConnectPanel);
  // The window's tray icon is the user's choice; the question before closing on connected clients
  // and the remembered window size are given to everyone, each with its switch back.
  EXPECT_FALSE(preference.FTrayIcon);
  EXPECT_TRUE(preference.FAskBeforeClosing);
  EXPECT_TRUE(preference.FRememberWindow);
  EXPECT_EQ(preference.FWindowGeometry, "");
  EXPECT_FALSE(preference.FShowTransfers || preference.FPrintTransfers);
  EXPECT_EQ(preference.FTransferLog, "") << "no transfer log unless a file is given";
  EXPECT_EQ(preference.FLanguage, "ko");
  EXPECT_EQ(preference.FIPAddress, "");
  // HomeFolder() is also created on disk, as the next line checks.
  EXPECT_EQ(preference.FDirList, (TFolders{{"Home", HomeFolder()}}));
  EXPECT_TRUE(platform::FolderExists(HomeFolder()));
  platform::TSettingsStore store;
  EXPECT_TRUE(store.OpenKey(SettingsRootPath, false)) << "the key is created";
}

TEST_F(PreferenceTest, TheHomeFolderIsMadeInTheDocumentsFolderTheDesktopNames) {
  // HOME points into the temporary tree, so the documents lookups below resolve inside it.
  test::TScopedVariable home("HOME", FTree.Path("home"));
  // A plain file, which the last row uses as a documents folder that cannot hold a subfolder.
  FTree.WriteFile("a file", "");
  struct Row {
    const char* Name;
    std::string DocumentsVariable, UserDirs, Expected;
    bool Made;
  };
  // A documents variable with a trailing slash still gives HomeFolder(); with nothing set,
  // HOME/Documents is used; $HOME inside user-dirs.dirs is expanded; and a path under a plain file
  // cannot be made yet is still the listed folder.
  const Row rows[] = {
      {"the variable, with a trailing /", Documents() + "/", "", HomeFolder(), true},
      {"nothing names it", "", "", FTree.Path("home/Documents/KOBIXServer"), true},
      {"named by user-dirs.dirs", "", "XDG_DOCUMENTS_DIR=\"$HOME/문서\"\n", FTree.Path("home/문서/KOBIXServer"), true},
      {"cannot be made: still served", FTree.Path("a file"), "", FTree.Path("a file/KOBIXServer"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    test::TScopedVariable documents("XDG_DOCUMENTS_DIR", row.DocumentsVariable);
    // Rewritten for every row, so one row's user-dirs.dirs never carries into the next.
    FTree.WriteFile("config/user-dirs.dirs", row.UserDirs);
    EXPECT_EQ(Loaded().FDirList, (TFolders{{"Home", row.Expected}}));
    EXPECT_EQ(platform::FolderExists(row.Expected), row.Made);
  }
}

TEST_F(PreferenceTest, ValuesOfTheWrongTypeTakeTheirDefaultsAndAnyNonZeroIsTrue) {
  Store([](platform::TSettingsStore& AStore) {
    // A text Port is ignored and gives the default 21, not 2121; the same holds for the text
    // MaxUsers and the integer text fields below.
    AStore.WriteString("Port", "2121");
    AStore.WriteInteger("GreetingMessage", 5);
    AStore.WriteInteger("Username", 1);
    AStore.WriteInteger("Password", 1);
    AStore.WriteString("MaxUsers", "5");
    // Booleans are read from integers: any nonzero value, -1 included, is true, while the string
    // "1" is not an integer and falls back to false.
    AStore.WriteInteger("AllowAnonymous", 5);
    AStore.WriteInteger("ReadOnly", 0);
    AStore.WriteInteger("ShowHiddenFiles", -1);
    AStore.WriteString("ShowSystemFiles", "1");
    AStore.WriteInteger("IPAddress", 10);
  });
  const TPreference preference = Loaded();
  EXPECT_EQ(preference.FPort, 21);
  EXPECT_EQ(preference.FGreetingMessage, "Welcome to KOBIX server.");
  EXPECT_EQ(preference.FUsername, "trelvox");
  EXPECT_TRUE(preference.FPasswordMade) << "nothing is decrypted: a password is made instead";
  // A made password is 14 characters long.
  EXPECT_EQ(preference.FPassword.size(), 14u);
  EXPECT_EQ(preference.FMaxUsers, 3);
  EXPECT_TRUE(preference.FAllowAnonymous);
  EXPECT_FALSE(preference.FReadOnly);
  EXPECT_TRUE(preference.FShowHiddenFiles);
  EXPECT_FALSE(preference.FShowSystemFiles);
  EXPECT_EQ(preference.FIPAddress, "");
}

// No two copies of the program start with the same password: a first start makes one of its own
// and stores it, so every later start, of either program, has the same one and says nothing.
TEST_F(PreferenceTest, AFirstStartMakesAPasswordAndStoresIt) {
  const TPreference first = Loaded();
  ASSERT_TRUE(first.FPasswordMade);
  EXPECT_TRUE(std::all_of(first.FPassword.begin(), first.FPassword.end(), [](char C) {
    return std::isalnum(static_cast<unsigned char>(C)) && std::string_view("01lIO").find(C) == std::string_view::npos;
  })) << first.FPassword;
  const TPreference later = Loaded();
  // The second load reads the stored password back, so none is made.
  EXPECT_FALSE(later.FPasswordMade);
  EXPECT_EQ(later.FPassword, first.FPassword);

  kobix::test::TTempTree otherUser;
  // A separate config folder acts as another user's store, which starts without a password.
  test::TScopedVariable config("XDG_CONFIG_HOME", otherUser.Path("config"));
  EXPECT_NE(Loaded().FPassword, first.FPassword) << "another copy makes another password";
}

// A stored password is kept, the one every copy once started with too (the daemon warns about it).
TEST_F(PreferenceTest, AStoredPasswordIsKeptEvenTheOncePublishedOne) {
  // Both passwords load unchanged; HasBuiltInPassword is true only for the second one.
  for (const char* stored : {"my own", "vorpalgrind"}) {
    Store([&](platform::TSettingsStore& AStore) { AStore.WriteString("Password", EncryptPassword(stored)); });
    const TPreference preference = Loaded();
    EXPECT_FALSE(preference.FPasswordMade) << stored;
    EXPECT_EQ(preference.FPassword, stored);
    EXPECT_EQ(preference.HasBuiltInPassword(), std::string(stored) == "vorpalgrind");
  }
}

TEST_F(PreferenceTest, AFolderTextSplitsAtTheLastBarAndItsPathIsCutAt260Characters) {
  const std::string longPath = "/" + std::string(300, 'p');
  std::string hangulPath;
  for (int i = 0; i < 300; ++i) hangulPath += "가";  // three bytes each
  std::string hangulCut;
  for (int i = 0; i < 260; ++i) hangulCut += "가";
  struct Row {
    std::string Value;
    TFolders Expected;
  };
  // The split is at the last bar, so A|B|C gives alias A|B, and text without a bar adds nothing.
  // The path is cut at 260 characters, where a three-byte Hangul character counts as one and each
  // lone continuation byte also counts as one.
  const Row rows[] = {
      {"Music|/home/me/Music", {{"Music", "/home/me/Music"}}},
      {"A|B|C", {{"A|B", "C"}}},
      {"|/path", {{"", "/path"}}},
      {"alias|", {{"alias", ""}}},
      {"|", {{"", ""}}},
      {"no bar at all", {}},
      {"", {}},
      {"Long|" + longPath, {{"Long", longPath.substr(0, 260)}}},
      {"Hangul|" + hangulPath, {{"Hangul", hangulCut}}},
      {"Malformed|" + std::string(300, '\x96'), {{"Malformed", std::string(260, '\x96')}}},  // lone continuation bytes
  };
  for (const Row& row : rows) {
    // A fresh TPreference for each row, so folders do not pile up.
    TPreference preference;
    preference.AddFolder(row.Value);
    EXPECT_EQ(preference.FDirList, row.Expected) << row.Value;
  }
}

TEST_F(PreferenceTest, FoldersLoadInStoreOrderAndUnusableOnesAreSkipped) {
  Store(
      [](platform::TSettingsStore& AStore) {
        // Written as Dir1 to Dir11; the expected list keeps that order rather than the text order
        // of the names, which would put Dir10 after Dir1.
        for (int i = 1; i <= 11; ++i)
          AStore.WriteString("Dir" + std::to_string(i), "F" + std::to_string(i) + "|/f" + std::to_string(i));
        AStore.WriteInteger("Dir12", 7);               // not text: skipped
        AStore.WriteString("Dir13", "no bar");         // no "|": ignored
        AStore.WriteString("Anything", "Last|/last");  // names are not interpreted
      },
      "Folders");
  TFolders expected;
  for (int i = 1; i <= 11; ++i) expected.push_back({"F" + std::to_string(i), "/f" + std::to_string(i)});
  expected.push_back({"Last", "/last"});
  // The skipped Dir12 and Dir13 leave no gap, and Anything comes last because it was written last.
  EXPECT_EQ(Loaded().FDirList, expected);
}

TEST_F(PreferenceTest, AFoldersKeyWithNoUsableValueGetsTheHomeFolder) {
  Store(
      [](platform::TSettingsStore& AStore) {
        AStore.WriteInteger("Dir1", 1);
        AStore.WriteString("Dir2", "no bar");
      },
      "Folders");
  // Neither value is usable, so the Folders key counts as empty and the Home folder is used.
  EXPECT_EQ(Loaded().FDirList, (TFolders{{"Home", HomeFolder()}}));
}

TEST_F(PreferenceTest, EverySettingRoundTripsWithThePasswordEncrypted) {
  TPreference saved;
  saved.FGreetingMessage = "어서 오세요\nSecond line";
  saved.FAllowAnonymous = true;
  saved.FReadOnly = false;
  saved.FUsername = "사용자";
  saved.FPassword = "p@ss 비밀";
  saved.FPort = 2121;
  saved.FMaxUsers = 5;
  saved.FShowHiddenFiles = true;
  saved.FShowSystemFiles = true;
  saved.FShowConnectPanel = true;
  saved.FTrayIcon = true;
  saved.FAskBeforeClosing = false;  // each of the three the opposite of its default
  saved.FRememberWindow = false;
  saved.FWindowGeometry = "AdnQywADAAAAAAAeAAAAKA==";
  saved.FShowTransfers = true;
  saved.FPrintTransfers = true;
  saved.FTransferLog = "/var/log/kobix xferlog";
  saved.FLanguage = "en";
  saved.FDirList = {
      {"Music", "/home/me/Music"}, {"사진", "/home/me/사진"}, {"Music", "/dup"}, {"문서", "/home/me/\xb9\xae\xbc\xad"}};
  ASSERT_TRUE(saved.SaveToRegistry(SettingsRootPath));

  const TPreference loaded = Loaded();
  EXPECT_EQ(loaded.FGreetingMessage, saved.FGreetingMessage);
  EXPECT_EQ(loaded.FAllowAnonymous, true);
  EXPECT_EQ(loaded.FReadOnly, false);
  EXPECT_EQ(loaded.FUsername, saved.FUsername);
  EXPECT_EQ(loaded.FPassword, saved.FPassword);
  EXPECT_EQ(loaded.FPort, 2121);
  EXPECT_EQ(loaded.FMaxUsers, 5);
  EXPECT_TRUE(loaded.FShowHiddenFiles && loaded.FShowSystemFiles);
  EXPECT_TRUE(loaded.FShowConnectPanel);
  EXPECT_TRUE(loaded.FTrayIcon);
  EXPECT_FALSE(loaded.FAskBeforeClosing);
  EXPECT_FALSE(loaded.FRememberWindow);
  EXPECT_EQ(loaded.FWindowGeometry, saved.FWindowGeometry);
  EXPECT_TRUE(loaded.FShowTransfers && loaded.FPrintTransfers);
  EXPECT_EQ(loaded.FTransferLog, saved.FTransferLog);
  EXPECT_EQ(loaded.FLanguage, "en");
  EXPECT_EQ(loaded.FDirList, saved.FDirList);

  platform::TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(SettingsRootPath, false));
  std::string password;
  // Preset to -1 so that a read which set nothing cannot pass as 1.
  int32_t flag = -1;
  ASSERT_TRUE(store.ReadString("Password", password));
  EXPECT_EQ(password, EncryptPassword("p@ss 비밀"));
  // The plain password text appears nowhere in the settings file.
  EXPECT_EQ(FTree.ReadFile("config/KOBIXServer/settings.json").find("p@ss"), std::string::npos);
  ASSERT_TRUE(store.ReadInteger("AllowAnonymous", flag));
  EXPECT_EQ(flag, 1) << "booleans are stored as 0 and 1";
}

TEST_F(PreferenceTest, AnEmptyPasswordIsStoredEmptyAndLoadsBackEmpty) {
  TPreference saved = Loaded();
  saved.FPassword = "";
  ASSERT_TRUE(saved.SaveToRegistry(SettingsRootPath));
  platform::TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(SettingsRootPath, false));
  // Preset so that an untouched value fails the check.
  std::string stored = "not read";
  ASSERT_TRUE(store.ReadString("Password", stored));
  EXPECT_EQ(stored, "");
  EXPECT_EQ(Loaded().FPassword, "");
}

TEST_F(PreferenceTest, SavingThreeFoldersAfterFiveLeavesExactlyThree) {
  Store(
      [](platform::TSettingsStore& AStore) {
        for (int i = 1; i <= 5; ++i) AStore.WriteString("Dir" + std::to_string(i), "F|/f" + std::to_string(i));
      },
      "Folders");
  TPreference preference = Loaded();
  ASSERT_EQ(preference.FDirList.size(), 5u);
  // Drops Dir4 and Dir5; the save must remove their old values, not just overwrite Dir1 to Dir3.
  preference.FDirList.resize(3);
  ASSERT_TRUE(preference.SaveToRegistry(SettingsRootPath));
  platform::TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(std::string(SettingsRootPath) + "\\Folders", false));
  EXPECT_EQ(store.GetValueNames(), (std::vector<std::string>{"Dir1", "Dir2", "Dir3"}));
  EXPECT_EQ(Loaded().FDirList, (TFolders{{"F", "/f1"}, {"F", "/f2"}, {"F", "/f3"}}));
}

TEST_F(PreferenceTest, TheServerAddressIsNeverWritten) {
  TPreference preference = Loaded();
  // Set in memory only, because SaveToRegistry never writes IPAddress.
  preference.FIPAddress = "192.168.0.10";
  ASSERT_TRUE(preference.SaveToRegistry(SettingsRootPath));
  {
    platform::TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(SettingsRootPath, false));
    EXPECT_FALSE(store.ValueExists("IPAddress"));
  }
  // A value put into the store directly is still read.
  Store([](platform::TSettingsStore& AStore) { AStore.WriteString("IPAddress", "10.0.0.9"); });
  preference = Loaded();
  EXPECT_EQ(preference.FIPAddress, "10.0.0.9");
  preference.FIPAddress = "192.168.0.10";
  ASSERT_TRUE(preference.SaveToRegistry(SettingsRootPath));
  EXPECT_EQ(Loaded().FIPAddress, "10.0.0.9") << "the stored one stays as it is";
}

TEST_F(PreferenceTest, ADamagedStoreLoadsTheDefaultsAndIsKept) {
  // Truncated JSON that cannot be parsed.
  FTree.WriteFile("config/KOBIXServer/settings.json", "{\"keys\": {\"Software\": {");
  const TPreference preference = Loaded();
  EXPECT_EQ(preference.FPort, 21);
  EXPECT_EQ(preference.FDirList, (TFolders{{"Home", HomeFolder()}}));
  bool kept = false;
  // The damaged file must be kept, unchanged, under a name starting with settings.json.damaged-.
  for (const auto& entry : std::filesystem::directory_iterator(FTree.Path("config/KOBIXServer")))
    kept = kept ||
           (entry.path().filename().string().rfind("settings.json.damaged-", 0) == 0 &&
            FTree.ReadFile("config/KOBIXServer/" + entry.path().filename().string()) == "{\"keys\": {\"Software\": {");
  EXPECT_TRUE(kept);
}

TEST_F(PreferenceTest, AStoreThatCannotBeWrittenReportsTheSaveAsFailed) {
  // A file sits where the config folder should be, so the store's folder cannot be created.
  FTree.WriteFile("config", "not a folder");
  TPreference preference = Loaded();
  // Loading still yields the defaults.
  EXPECT_EQ(preference.FPort, 21);
  EXPECT_FALSE(preference.SaveToRegistry(SettingsRootPath));
  // The failed save leaves that file untouched.
  EXPECT_EQ(FTree.ReadFile("config"), "not a folder");
}

}  // namespace
}  // namespace kobix::settings
