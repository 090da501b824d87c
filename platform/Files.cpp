#include "platform/Files.h"
#include "platform/OwnedHandles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace kobix::platform {

namespace fs = std::filesystem;

namespace {

// Folders with at least this many entries are looked up by two threads.
constexpr size_t SharedLookupMinimum = 4096;

// Seconds between 1601-01-01 (file time zero) and 1970-01-01.
constexpr int64_t FileTimeUnixOffsetSeconds = 11644473600;

int64_t FileTimeFromTimestamp(const struct statx_timestamp& ATime) {
  return (ATime.tv_sec + FileTimeUnixOffsetSeconds) * 10000000 + ATime.tv_nsec / 100;
}

bool HoldsNul(const std::string& APath) { return APath.find('\0') != std::string::npos; }

// One statx of ANameOrPath relative to ADirectory; a dangling link is reported as the link itself,
// and with AItself every link is.
bool StatEntry(int ADirectory, const char* ANameOrPath, TFindData& AData, bool AItself = false) {
  struct statx st {};
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  if ((AItself || statx(ADirectory, ANameOrPath, 0, mask, &st) != 0) &&
      statx(ADirectory, ANameOrPath, AT_SYMLINK_NOFOLLOW, mask, &st) != 0)
    return false;
  const bool isDirectory = S_ISDIR(st.stx_mode);
  AData.Attributes = 0;
  if (isDirectory)
    AData.Attributes |= faDirectory;
  else if (!S_ISREG(st.stx_mode))
    AData.Attributes |= faSysFile;
  AData.LastWriteTime = FileTimeFromTimestamp(st.stx_mtime);
  AData.LastAccessTime = FileTimeFromTimestamp(st.stx_atime);
  AData.CreationTime = (st.stx_mask & STATX_BTIME) ? FileTimeFromTimestamp(st.stx_btime) : AData.LastWriteTime;
  AData.Size = isDirectory ? 0 : static_cast<int64_t>(st.stx_size);
  return true;
}

// Whether a folder entry is a symbolic link: the folder's own record says so on most file
// systems; where it does not know, the entry is looked up once more without following it.
bool IsLink(int ADirectory, const char* AName, unsigned char AType) {
  if (AType != DT_UNKNOWN) return AType == DT_LNK;
  struct statx st {};
  return statx(ADirectory, AName, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) == 0 && S_ISLNK(st.stx_mode);
}

void MarkHidden(TFindData& AData) {
  const std::string& name = AData.Name;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") AData.Attributes |= faHidden;
}

// A fresh name beside APath that no other entry has yet (used for moves that replace a target).
std::string SideName(const std::string& APath, const char* AKind) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    std::string candidate =
        APath + ".kobix-" + AKind + "-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    struct stat st {};
    if (lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
  }
}

bool IsTargetInTheWay(int AError) {
  return AError == EEXIST || AError == ENOTEMPTY || AError == EISDIR || AError == ENOTDIR;
}

// rename() that also replaces a target rename() refuses to overwrite (an empty folder, or a file
// where a folder goes). A folder in the way goes only while it is empty, removed in one step, so
// that nothing in it, or put into it meanwhile, is ever lost; another target is moved aside first
// and put back if the rename still fails.
bool RenameReplacing(const std::string& AFrom, const std::string& ATo, int& AError) {
  if (rename(AFrom.c_str(), ATo.c_str()) == 0) return true;
  AError = errno;
  if (!IsTargetInTheWay(AError)) return false;
  struct stat target {};
  if (lstat(ATo.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    if (rmdir(ATo.c_str()) != 0) {
      AError = errno == EEXIST ? ENOTEMPTY : errno;
      return false;
    }
    if (rename(AFrom.c_str(), ATo.c_str()) == 0) return true;
    AError = errno;
    mkdir(ATo.c_str(), target.st_mode & 07777);
    return false;
  }
  const std::string aside = SideName(ATo, "old");
  if (rename(ATo.c_str(), aside.c_str()) != 0) return false;
  if (rename(AFrom.c_str(), ATo.c_str()) != 0) {
    AError = errno;
    rename(aside.c_str(), ATo.c_str());
    return false;
  }
  DeleteEntry(aside);
  return true;
}

bool ToTimespec(TDateTime AUTC, struct timespec& ATime) {
  const int64_t unixMs = UnixMillisecondsFromDateTime(AUTC);
  int64_t seconds = unixMs / 1000;
  int64_t ms = unixMs % 1000;
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  ATime.tv_sec = static_cast<time_t>(seconds);
  ATime.tv_nsec = static_cast<long>(ms * 1000000);
  return true;
}

bool SetTimes(const std::string& APath, TDateTime AUTC, bool AWrite) {
  if (APath.empty() || HoldsNul(APath)) return false;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 0;
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  ToTimespec(AUTC, times[AWrite ? 1 : 0]);
  return utimensat(AT_FDCWD, APath.c_str(), times, 0) == 0;
}

// Runs ALookUp over the index range [0, ACount): a large range in two halves, the second on a
// thread of its own that ends before this returns; a small one (or when no thread can be had)
// on the calling thread alone.
void LookUpShared(size_t ACount, const std::function<void(size_t, size_t)>& ALookUp) {
  static const bool severalCores = std::thread::hardware_concurrency() > 1;
  if (ACount < SharedLookupMinimum || !severalCores) {
    ALookUp(0, ACount);
    return;
  }
  const size_t half = ACount / 2;
  std::thread helper;
  try {
    helper = std::thread(ALookUp, half, ACount);
  } catch (const std::system_error&) {
    ALookUp(0, ACount);
    return;
  }
  ALookUp(0, half);
  helper.join();
}

// FindEntry and FindEntryItself.
bool FindOne(const std::string& APath, TFindData& AData, bool AItself) {
  AData = TFindData{};
  if (APath.empty() || HoldsNul(APath)) return false;
  if (APath.size() > 1 && APath.back() == '/') return false;
  TFindData found;
  if (!StatEntry(AT_FDCWD, APath.c_str(), found, AItself)) return false;
  const size_t slash = APath.rfind('/');
  found.Name = APath == "/" ? APath : APath.substr(slash == std::string::npos ? 0 : slash + 1);
  MarkHidden(found);
  AData = std::move(found);
  return true;
}

}  // namespace

bool FindEntry(const std::string& APath, TFindData& AData) { return FindOne(APath, AData, false); }

bool FindEntryItself(const std::string& APath, TFindData& AData) { return FindOne(APath, AData, true); }

bool EnumerateFolder(const std::string& APath, const std::function<void(const TFindData&)>& ACallback) {
  if (APath.empty() || HoldsNul(APath)) return false;
  TOwnedFolder folder(opendir(APath.c_str()));
  if (!folder) return false;
  // The names come first, then one lookup each: the lookups are nearly the whole cost of a large
  // folder, and with the names at hand they can be shared out between threads.
  std::vector<TFindData> entries;
  std::vector<unsigned char> types;
  while (const dirent* entry = readdir(folder.get())) {
    entries.emplace_back().Name = entry->d_name;
    types.push_back(entry->d_type);
  }
  std::vector<unsigned char> found(entries.size());
  const int descriptor = dirfd(folder.get());
  LookUpShared(entries.size(), [&](size_t AFrom, size_t ATo) {
    for (size_t i = AFrom; i < ATo; ++i) {
      found[i] = StatEntry(descriptor, entries[i].Name.c_str(), entries[i]);
      if (found[i] && IsLink(descriptor, entries[i].Name.c_str(), types[i])) entries[i].Attributes |= faSymLink;
    }
  });
  folder.reset();  // closed before the callbacks run
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!found[i]) continue;  // gone since the folder was read
    MarkHidden(entries[i]);
    ACallback(entries[i]);
  }
  return true;
}

bool DeleteEntry(const std::string& APath) {
  if (APath.empty() || HoldsNul(APath)) return false;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(APath, error))) return false;
  fs::remove_all(APath, error);
  return !error;
}

TRemoveFolderResult RemoveEmptyFolder(const std::string& APath) {
  if (APath.empty() || HoldsNul(APath)) return TRemoveFolderResult::Failed;
  struct stat st {};
  if (lstat(APath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return unlink(APath.c_str()) == 0 ? TRemoveFolderResult::Removed : TRemoveFolderResult::Failed;
  if (rmdir(APath.c_str()) == 0) return TRemoveFolderResult::Removed;
  return errno == ENOTEMPTY || errno == EEXIST ? TRemoveFolderResult::NotEmpty : TRemoveFolderResult::Failed;
}

bool IsEmptyFolder(const std::string& APath) {
  if (APath.empty() || HoldsNul(APath)) return false;
  TOwnedFolder folder(opendir(APath.c_str()));
  if (!folder) return false;
  while (const dirent* entry = readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") return false;
  }
  return true;
}

bool MoveEntry(const std::string& AFrom, const std::string& ATo) {
  if (AFrom.empty() || ATo.empty() || HoldsNul(AFrom) || HoldsNul(ATo)) return false;
  int error = 0;
  if (RenameReplacing(AFrom, ATo, error)) return true;
  if (error != EXDEV) return false;
  // Another file system: copy beside the target first, so a failed copy leaves the target alone,
  // then put the copy in place and only then delete the original.
  const std::string copy = SideName(ATo, "new");
  std::error_code copyError;
  fs::copy(AFrom, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, copyError);
  if (copyError || !RenameReplacing(copy, ATo, error)) {
    DeleteEntry(copy);
    return false;
  }
  DeleteEntry(AFrom);
  return true;
}

bool MakeDirectories(const std::string& APath) {
  if (APath.empty() || HoldsNul(APath)) return false;
  std::error_code error;
  fs::create_directories(APath, error);
  return fs::is_directory(APath, error);
}

bool SetLastWriteTime(const std::string& APath, TDateTime AUTC) { return SetTimes(APath, AUTC, true); }

bool SetLastAccessTime(const std::string& APath, TDateTime AUTC) { return SetTimes(APath, AUTC, false); }

bool CanSetCreationTime() { return false; }

bool SetCreationTime(const std::string&, TDateTime) { return false; }

std::string RealLocation(const std::string& APath) {
  std::string existing = APath;
  std::string rest;
  for (;;) {
    struct stat st {};
    if (lstat(existing.c_str(), &st) == 0) {
      char resolved[PATH_MAX];
      if (!realpath(existing.c_str(), resolved)) return {};  // a link that leads nowhere
      std::string location = resolved;
      if (!rest.empty()) location += (location.back() == '/' ? "" : "/") + rest;
      return location;
    }
    const size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos || existing.size() <= 1) return {};
    const std::string name = existing.substr(slash + 1);
    rest = rest.empty() ? name : name + "/" + rest;
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
}

}  // namespace kobix::platform
