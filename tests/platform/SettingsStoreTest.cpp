/*
 * Exercises TSettingsStore, a registry-like tree of keys holding typed values, kept in one JSON
 * file. Values are written under a key opened with OpenKey or OpenSubKey and reach disk on Flush
 * or in the destructor, and a fresh store on the same file reads them back. The tests cover type
 * checks on reads, case-blind names, the order of value names and key deletion. They also cover a
 * damaged file set aside under DamagedFileName, a save cut off before the file is replaced, paths
 * that cannot be read or made, and where SettingsFileName puts the file.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/ScopedVariable.h"
#include "common/TempTree.h"

namespace kobix::platform {
namespace {

using kobix::test::TTempTree;

// Backslashes separate the levels of a key path.
constexpr const char* Root = "Software\\Brantix\\KOBIXServer";

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::string File() const { return FTree.Path("cfg/settings.json"); }

  // Each test gets its own temporary tree, so stores in different tests never share a file.
  TTempTree FTree;
};

// A path named on an older Korean system (EUC-KR), with a stray byte and a zero byte after it.
const std::string NotUtf8("EUC-KR|/home/\xb9\xae\xbc\xad \xff\0end", 23);

TEST_F(SettingsStoreTest, ValuesKeepTheirTypeAcrossAFlush) {
  {
    // The inner scope ends the first store before the second opens the file, so the reads below
    // see only what Flush put on disk.
    TSettingsStore store(File());
    ASSERT_TRUE(store.OpenKey(Root, true));
    store.WriteString("Text", "héllo|/a b");
    // NotUtf8 is built with an explicit length, so its zero byte and the bytes after it are stored
    // too and must all come back.
    store.WriteString("Bytes", NotUtf8);
    store.WriteInteger("Number", -7);
    // 2147483647 is the largest int32_t, so the top of the range has to survive the round trip.
    store.WriteInteger("Max", 2147483647);
    ASSERT_TRUE(store.Flush());
  }
  TSettingsStore store(File());
  ASSERT_TRUE(store.OpenKey(Root, false));
  std::string text;
  int32_t number = 0;
  EXPECT_TRUE(store.ReadString("Text", text));
  EXPECT_EQ(text, "héllo|/a b");
  EXPECT_TRUE(store.ReadString("Bytes", text));
  EXPECT_EQ(text, NotUtf8) << "text that is not UTF-8 comes back byte for byte";
  EXPECT_TRUE(store.ReadInteger("Number", number));
  EXPECT_EQ(number, -7);
  EXPECT_TRUE(store.ReadInteger("Max", number));
  EXPECT_EQ(number, 2147483647);
  // A read of the other type fails, though the value exists.
  EXPECT_TRUE(store.ValueExists("Text"));
  EXPECT_FALSE(store.ReadInteger("Text", number));
  EXPECT_FALSE(store.ReadString("Number", text));
  EXPECT_FALSE(store.ValueExists("Missing"));
  EXPECT_FALSE(store.ReadString("Missing", text));
  // Names match without regard to ASCII case, like the registry's.
  EXPECT_TRUE(store.ReadString("TEXT", text));
  // Key paths match case-blind too, not only value names.
  EXPECT_TRUE(store.OpenKey("software\\BRANTIX\\kobixserver", false));
  struct stat info {};
  ASSERT_EQ(stat(File().c_str(), &info), 0);
  // The saved file is readable and writable by its owner alone (mode 0600).
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, ValuesListInTheOrderWritten) {
  std::vector<std::string> written;
  {
    TSettingsStore store(File());
    ASSERT_TRUE(store.OpenKey(Root, true));
    ASSERT_TRUE(store.OpenSubKey("Folders", true));
    // Twelve names make the order matter: a sorted listing would give Dir1, Dir10, Dir11, Dir12,
    // Dir2 and so on, not the order written.
    for (int i = 1; i <= 12; ++i) {
      written.push_back("Dir" + std::to_string(i));
      store.WriteString(written.back(), "x|y");
    }
    // Rewriting Dir3 replaces its value but must not move it in the list.
    store.WriteString("Dir3", "rewritten keeps its place");
  }  // the destructor writes what changed
  TSettingsStore store(File());
  // The sub-key is reached through one full path here rather than through OpenSubKey.
  ASSERT_TRUE(store.OpenKey(std::string(Root) + "\\Folders", false));
  EXPECT_EQ(store.GetValueNames(), written);
}

TEST_F(SettingsStoreTest, KeysOpenCreateAndDelete) {
  TSettingsStore store(File());
  // Without create, opening a key that is not in the file fails.
  EXPECT_FALSE(store.OpenKey(Root, false));
  ASSERT_TRUE(store.OpenKey(Root, true));
  store.WriteInteger("Top", 1);
  EXPECT_FALSE(store.OpenSubKey("Folders", false));
  EXPECT_TRUE(store.ValueExists("Top")) << "a failed open leaves the current key";
  ASSERT_TRUE(store.OpenSubKey("Folders\\Deeper", true));
  store.WriteString("Dir1", "a|b");
  ASSERT_TRUE(store.OpenKey(Root, false));
  // DeleteKey takes a name below the current key, matched case-blind. The second call fails
  // because the key is gone, and its sub-key Deeper went with it.
  EXPECT_TRUE(store.DeleteKey("folders"));
  EXPECT_FALSE(store.DeleteKey("Folders"));
  EXPECT_FALSE(store.OpenSubKey("Folders", false));
  EXPECT_FALSE(store.OpenKey(std::string(Root) + "\\Folders\\Deeper", false));
  EXPECT_TRUE(store.ValueExists("Top"));
  // Deleting a sub-key leaves the values of the current key as they were.
  EXPECT_TRUE(store.GetValueNames() == std::vector<std::string>{"Top"});
}

TEST_F(SettingsStoreTest, ValuesOfOtherKindsExistButDoNotRead) {
  // The file is written by hand with values the store does not read as its two types. These are
  // numbers that are not whole or lie outside int32_t (4294967296, one below the minimum,
  // 4000000000), other JSON kinds, and bytes objects with malformed text, an extra member or a
  // number in place of text.
  FTree.WriteFile("cfg/settings.json",
                  R"({"values": {"Float": 1.5, "Bool": true, "Big": 4294967296, "Below": -2147483649,
      "List": [1], "Nothing": null, "Object": {}, "Unsigned": 4000000000, "Fine": 21, "OddBytes": {"bytes": "414"},
      "BadBytes": {"bytes": "4g"}, "MoreThanBytes": {"bytes": "41", "x": 1}, "NumberBytes": {"bytes": 65}}})");
  TSettingsStore store(File());
  // The empty key name opens the top level, where these hand-written values lie.
  ASSERT_TRUE(store.OpenKey("", false));
  for (const char* name : {"Float", "Bool", "Big", "Below", "List", "Nothing", "Object", "Unsigned", "OddBytes",
                           "BadBytes", "MoreThanBytes", "NumberBytes"}) {
    SCOPED_TRACE(name);
    std::string text;
    int32_t number = 0;
    // Each such value exists, yet reads as neither a string nor an integer.
    EXPECT_TRUE(store.ValueExists(name));
    EXPECT_FALSE(store.ReadString(name, text));
    EXPECT_FALSE(store.ReadInteger(name, number));
  }
  int32_t port = 0;
  EXPECT_TRUE(store.ReadInteger("Fine", port));
  EXPECT_EQ(port, 21);
  // Odd values alone do not make the file count as damaged.
  EXPECT_EQ(store.DamagedFileName(), "");
}

// Joins ACount copies of AText end to end, to build the deeply nested inputs below.
std::string Repeated(const std::string& AText, size_t ACount) {
  std::string text;
  for (size_t i = 0; i < ACount; ++i) text += AText;
  return text;
}

TEST_F(SettingsStoreTest, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  // Valid JSON nested far deeper than any store: keys in keys, and one value of nested lists.
  const std::string deepKeys = Repeated(R"({"keys": {"a": )", 100000) + "{}" + Repeated("}}", 100000);
  const std::string deepValue = R"({"values": {"x": )" + Repeated("[", 100000) + Repeated("]", 100000) + "}}";
  // Cut off mid-object, not JSON, a top-level array, keys or values of the wrong JSON kind, an
  // empty file, and the two deep nestings.
  for (const std::string& damaged :
       {std::string("{\"keys\": {\"Software\": "), std::string("not json at all"), std::string("[1, 2]"),
        std::string(R"({"keys": []})"), std::string(R"({"keys": {"Software": {"values": "text"}}})"), std::string(),
        deepKeys, deepValue}) {
    SCOPED_TRACE(damaged.substr(0, 40));
    TTempTree tree;
    tree.WriteFile("settings.json", damaged);
    const std::string file = tree.Path("settings.json");
    TSettingsStore store(file);
    // Loading a damaged file sets DamagedFileName to a copy holding its exact bytes. The store
    // starts empty but stays writable.
    ASSERT_NE(store.DamagedFileName(), "");
    EXPECT_FALSE(store.ReadOnly());
    EXPECT_FALSE(store.OpenKey(Root, false));
    std::ifstream aside(store.DamagedFileName(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), damaged);
    ASSERT_TRUE(store.OpenKey(Root, true));
    store.WriteInteger("Port", 2121);
    ASSERT_TRUE(store.Flush());
    // A second store on the same path finds what the first saved, not the damaged text.
    TSettingsStore again(file);
    int32_t port = 0;
    ASSERT_TRUE(again.OpenKey(Root, false));
    EXPECT_TRUE(again.ReadInteger("Port", port));
    EXPECT_EQ(port, 2121);
    EXPECT_TRUE(std::filesystem::exists(store.DamagedFileName())) << "the damaged file is never overwritten";
  }
}

TEST_F(SettingsStoreTest, AnInterruptedSaveLeavesTheOldFileWhole) {
  {
    TSettingsStore store(File());
    ASSERT_TRUE(store.OpenKey(Root, true));
    store.WriteString("Username", "old");
    ASSERT_TRUE(store.Flush());
  }
  const std::string before = FTree.ReadFile("cfg/settings.json");
  std::string temp;
  {
    TSettingsStore store(File());
    ASSERT_TRUE(store.OpenKey(Root, false));
    store.WriteString("Username", "new");
    // OnBeforeReplace receives the temporary file's path just before it would replace the settings
    // file; returning false stops the save there.
    store.OnBeforeReplace = [&temp](const std::string& ATemp) {
      temp = ATemp;
      return false;  // the program ends here
    };
    EXPECT_FALSE(store.Flush());
    store.OnBeforeReplace = [](const std::string&) { return false; };  // and its destructor gets no further
  }
  // The new text reached only the temporary file, so the settings file still holds the first save.
  EXPECT_EQ(FTree.ReadFile("cfg/settings.json"), before);
  ASSERT_TRUE(std::filesystem::exists(temp)) << "the half-done save's file is left, as after a crash";
  TSettingsStore store(File());
  std::string name;
  ASSERT_TRUE(store.OpenKey(Root, false));
  ASSERT_TRUE(store.ReadString("Username", name));
  EXPECT_EQ(name, "old");
  store.WriteString("Username", "newer");
  EXPECT_TRUE(store.Flush()) << "a stray temporary file does not stop the next save";
  TSettingsStore after(File());
  ASSERT_TRUE(after.OpenKey(Root, false));
  ASSERT_TRUE(after.ReadString("Username", name));
  EXPECT_EQ(name, "newer");
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsNeverReplaced) {
  FTree.MakeFolder("cfg/settings.json/inside");  // there, but not a readable file
  TSettingsStore store(File());
  // A settings path that exists but cannot be read makes the store read-only. Writes then stay in
  // memory and Flush fails without touching the path.
  EXPECT_TRUE(store.ReadOnly());
  ASSERT_TRUE(store.OpenKey(Root, true));
  store.WriteInteger("Port", 1);
  EXPECT_FALSE(store.Flush());
  EXPECT_TRUE(FTree.Exists("cfg/settings.json/inside"));
}

TEST_F(SettingsStoreTest, AFolderThatCannotBeMadeFailsTheSave) {
  // A plain file named cfg stands where the settings folder must go, so Flush fails and leaves
  // that file as it was.
  FTree.WriteFile("cfg", "a file where the folder should be");
  TSettingsStore store(File());
  ASSERT_TRUE(store.OpenKey(Root, true));
  store.WriteInteger("Port", 1);
  EXPECT_FALSE(store.Flush());
  EXPECT_EQ(FTree.ReadFile("cfg"), "a file where the folder should be");
}

TEST(SettingsFileNameTest, FollowsXdgConfigHomeWhenAbsolute) {
  // TScopedVariable sets a variable for its scope, so HOME is fixed for every case below.
  test::TScopedVariable home("HOME", "/home/someone");
  {
    test::TScopedVariable config("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(SettingsFileName(), "/tmp/cfg/KOBIXServer/settings.json");
  }
  // An empty or relative XDG_CONFIG_HOME is ignored, and the path falls back to HOME plus .config.
  for (const char* ignored : {"", "relative/cfg"}) {
    test::TScopedVariable config("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(SettingsFileName(), "/home/someone/.config/KOBIXServer/settings.json") << ignored;
  }
}

}  // namespace
}  // namespace kobix::platform
