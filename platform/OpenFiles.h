#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kobix::platform {

/// How a transfer uses an open file.
enum class TFileUse { Read, Write };

/// The files this process holds open for transfers, by their real location (links resolved).
/// A file lock does not stop another session from deleting or renaming a file, and some file
/// systems (NFS) refuse the lock of a file opened for reading; this registry keeps a file in use
/// exclusive within the process whatever the file system does.
///
/// Every entry counts its readers and whether a writer holds it. Any use excludes every other use,
/// unless reads are shared: then readers admit more readers, and a writer still excludes all.
class TOpenFiles {
 public:
  /// The registry of this process.
  static TOpenFiles& Instance();

  /// Records one use of the file at ARealPath; false (nothing recorded) when an existing use
  /// excludes it.
  bool Acquire(const std::string& ARealPath, TFileUse AUse);
  /// Whether downloads of one file may run at the same time (off: every use is exclusive). Uses
  /// already recorded keep the rule they were recorded under.
  void SetSharedReads(bool AValue) { FSharedReads = AValue; }
  bool SharedReads() const { return FSharedReads; }
  /// Ends a use recorded by Acquire.
  void Release(const std::string& ARealPath, TFileUse AUse);

  /// True when the entry at ARealPath is in use, or, for a folder, anything inside it.
  bool InUse(const std::string& ARealPath) const;
  /// Runs AAction while no transfer can open the entries at ARealPaths (or anything inside them)
  /// and returns true; returns false without running it when one of them is in use.
  bool RunUnlessInUse(const std::vector<std::string>& ARealPaths, const std::function<void()>& AAction);

 private:
  struct TEntry {
    int Readers = 0;
    bool Writer = false;
  };
  bool Compatible(const TEntry& AEntry, TFileUse AUse) const;
  bool InUseLocked(const std::string& ARealPath) const;

  mutable std::mutex FLock;
  std::map<std::string, TEntry> FEntries;
  std::atomic<bool> FSharedReads{false};
};

}  // namespace kobix::platform
