#include "platform/OpenFiles.h"

namespace kobix::platform {

TOpenFiles& TOpenFiles::Instance() {
  static TOpenFiles registry;
  return registry;
}

bool TOpenFiles::Compatible(const TEntry& AEntry, TFileUse AUse) const {
  // Exclusive: a file in use admits no second use, reading or writing; with shared reads a file
  // that is only read admits more readers.
  if (AEntry.Writer) return false;
  return AEntry.Readers == 0 || (AUse == TFileUse::Read && FSharedReads);
}

bool TOpenFiles::Acquire(const std::string& ARealPath, TFileUse AUse) {
  std::lock_guard lock(FLock);
  TEntry& entry = FEntries[ARealPath];
  if (!Compatible(entry, AUse)) return false;
  if (AUse == TFileUse::Read)
    ++entry.Readers;
  else
    entry.Writer = true;
  return true;
}

void TOpenFiles::Release(const std::string& ARealPath, TFileUse AUse) {
  std::lock_guard lock(FLock);
  const auto it = FEntries.find(ARealPath);
  if (it == FEntries.end()) return;
  if (AUse == TFileUse::Read) {
    if (it->second.Readers > 0) --it->second.Readers;
  } else {
    it->second.Writer = false;
  }
  if (it->second.Readers == 0 && !it->second.Writer) FEntries.erase(it);
}

bool TOpenFiles::InUseLocked(const std::string& ARealPath) const {
  // The entry itself and everything below it sort together from ARealPath on; names that merely
  // start the same ("/a/b-c" after "/a/b") lie between and are skipped.
  std::string folder = ARealPath;
  if (folder.empty() || folder.back() != '/') folder += '/';
  for (auto it = FEntries.lower_bound(ARealPath); it != FEntries.end(); ++it) {
    const std::string& path = it->first;
    if (path.compare(0, ARealPath.size(), ARealPath) != 0) break;
    if (path == ARealPath || path.compare(0, folder.size(), folder) == 0) return true;
  }
  return false;
}

bool TOpenFiles::InUse(const std::string& ARealPath) const {
  std::lock_guard lock(FLock);
  return InUseLocked(ARealPath);
}

bool TOpenFiles::RunUnlessInUse(const std::vector<std::string>& ARealPaths, const std::function<void()>& AAction) {
  std::lock_guard lock(FLock);
  for (const std::string& path : ARealPaths)
    if (InUseLocked(path)) return false;
  AAction();
  return true;
}

}  // namespace kobix::platform
