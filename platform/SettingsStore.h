#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobix::platform {

/// Where this user's settings live: KOBIXServer/settings.json in the user's configuration folder
/// ($XDG_CONFIG_HOME, taken as ~/.config when it is unset, empty or not an absolute path).
std::string SettingsFileName();
/// The folder that holds the settings file (and what is kept beside it, such as the TLS certificate).
std::string SettingsFolder();

/// The per-user store of settings: a tree of keys, each with named values that are either text or a
/// 32-bit integer, kept in one JSON file. Key paths separate their components with "\"; key and
/// value names match without regard to the case of ASCII letters, and values list in the order in
/// which they were first written.
///
/// The file is read once, when the store is made. Writes change the tree in memory; Flush (and the
/// destructor, when something changed) writes the whole tree back: to a temporary file beside it
/// with mode 0600, synced, then renamed over the old file, and the folder synced, so the file is
/// always either the old tree or the new one, never a part of either.
///
/// A file that is not a valid store is moved aside as "settings.json.damaged-<time>" and the store
/// starts empty, as on a first start. A file that exists but cannot be read (or cannot be moved
/// aside) also gives an empty store, but one that never writes, so that file is never replaced.
class TSettingsStore {
 public:
  /// The store of the current user (SettingsFileName).
  TSettingsStore();
  /// A store in the given file.
  explicit TSettingsStore(std::string AFileName);
  ~TSettingsStore();
  TSettingsStore(const TSettingsStore&) = delete;
  TSettingsStore& operator=(const TSettingsStore&) = delete;

  /// Makes the key at APath (relative to the root) the current key, creating it and every missing
  /// parent when ACanCreate. False, with the current key unchanged, when it does not exist.
  bool OpenKey(const std::string& APath, bool ACanCreate);
  /// Like OpenKey, with APath relative to the current key.
  bool OpenSubKey(const std::string& APath, bool ACanCreate);

  /// Whether the current key holds a value of that name, of any type.
  bool ValueExists(const std::string& AName) const;
  /// Reads a text value; false when it is missing or of another type.
  bool ReadString(const std::string& AName, std::string& AValue) const;
  /// Reads a 32-bit integer value; false when it is missing or of another type.
  bool ReadInteger(const std::string& AName, int32_t& AValue) const;
  /// Writes a value into the current key, replacing one of the same name whatever its type.
  void WriteString(const std::string& AName, const std::string& AValue);
  void WriteInteger(const std::string& AName, int32_t AValue);
  /// The names of the current key's values, in store order.
  std::vector<std::string> GetValueNames() const;
  /// Deletes a sub-key of the current key with all its values and sub-keys; false when none exists.
  bool DeleteKey(const std::string& AName);

  /// Writes the tree to the file when it changed. False when it could not be written (the file on
  /// disk is then unchanged), and always false for a store that must not write.
  bool Flush();

  /// The file moved aside because it could not be parsed, or empty.
  const std::string& DamagedFileName() const { return FDamagedFileName; }
  /// Whether this store refuses to write (its file exists but could not be read).
  bool ReadOnly() const { return FReadOnly; }

  /// Called with the name of the written and synced temporary file just before it replaces the
  /// store file; returning false abandons the save there, as a crash at that moment would (the
  /// temporary file stays). For tests of an interrupted save.
  std::function<bool(const std::string& ATempFileName)> OnBeforeReplace;

 private:
  struct TTree;

  void Load();

  std::string FFileName;
  std::unique_ptr<TTree> FTree;
  std::vector<std::string> FCurrentKey;  // path of the current key from the root
  std::string FDamagedFileName;
  bool FReadOnly = false;
  bool FChanged = false;
};

}  // namespace kobix::platform
