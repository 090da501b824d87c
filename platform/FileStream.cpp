#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Beneath.h"
#include "platform/Files.h"
#include "platform/OpenFiles.h"
#include "platform/OwnedHandles.h"
#include "platform/SystemError.h"

#include <climits>
#include <string>
#include <utility>

namespace kobix::platform {

namespace {

int OpenFlags(TFileOpenMode AMode) {
  // O_NONBLOCK keeps a FIFO from blocking the session in open(); non-regular files are refused below.
  const int common = O_CLOEXEC | O_NONBLOCK;
  switch (AMode) {
    case TFileOpenMode::fomRead: return common | O_RDONLY;
    case TFileOpenMode::fomAppend: return common | O_WRONLY;
    case TFileOpenMode::fomCreate:
    case TFileOpenMode::fomOpenOrCreate: return common | O_WRONLY | O_CREAT;
  }
  return common | O_RDONLY;
}

// Where the open file really lies: the kernel's name for the descriptor, links resolved.
std::string OpenFileLocation(int AHandle, const std::string& APathName) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(AHandle);
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return RealLocation(APathName);
  return std::string(target, static_cast<size_t>(length));
}

// The file system does not lock files opened this way (NFS refuses an exclusive lock on a file
// opened for reading); the process's own registry still keeps the file exclusive.
bool LockUnsupported(int AError) { return AError == EBADF || AError == ENOLCK || AError == EOPNOTSUPP; }

// Writers always lock exclusively; readers share the lock when downloads may share files, so other
// programs see the same rule: reading with reading, never with writing.
int LockMode(TFileOpenMode AMode) {
  return AMode == TFileOpenMode::fomRead && TOpenFiles::Instance().SharedReads() ? LOCK_SH : LOCK_EX;
}

}  // namespace

EFileOpenError::EFileOpenError(int AErrno, const std::string& APathName)
    : std::system_error(AErrno, std::generic_category(), APathName), FPathName(APathName) {}

TFileStream::TFileStream(std::string APathName, int AHandle) : FPathName(std::move(APathName)), FHandle(AHandle) {}

TFileStream::TFileStream(const std::string& APathName, TFileOpenMode AMode) : FPathName(APathName) {
  if (APathName.empty() || APathName.find('\0') != std::string::npos) throw EFileOpenError(ENOENT, APathName);
  FHandle = open(APathName.c_str(), OpenFlags(AMode), 0666);
  if (FHandle < 0) throw EFileOpenError(errno, APathName);
  struct stat st {};
  int error = 0;
  if (fstat(FHandle, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = EINVAL;
  FSizeWhenOpened = st.st_size;
  Claim(AMode, error);
}

std::unique_ptr<TFileStream> TFileStream::OpenWithoutLinks(const std::string& AFolder, const std::string& ARelative,
                                                           const std::string& APathName, TFileOpenMode AMode) {
  const TOwnedDescriptor folder(OpenFolderForLookups(AFolder));
  if (!folder.Valid()) return nullptr;
  const int handle = platform::OpenWithoutLinks(folder.Get(), ARelative, OpenFlags(AMode), 0666);
  if (handle < 0) return nullptr;
  std::unique_ptr<TFileStream> stream(new TFileStream(APathName, handle));
  struct stat st {};
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;  // closed with the stream
  stream->FSizeWhenOpened = st.st_size;
  stream->Claim(AMode, 0);
  return stream;
}

void TFileStream::Claim(TFileOpenMode AMode, int AKindError) {
  int error = AKindError;
  if (error == 0 && !Register(AMode == TFileOpenMode::fomRead ? TFileUse::Read : TFileUse::Write))
    error = EWOULDBLOCK;  // another transfer of this process holds it: the same sharing error
  if (error == 0 && flock(FHandle, LockMode(AMode) | LOCK_NB) != 0 &&
      !(AMode == TFileOpenMode::fomRead && LockUnsupported(errno)))
    error = errno;
  // Reads and writes block again; the open flags are known, so one call sets them without asking.
  if (error == 0 && fcntl(FHandle, F_SETFL, OpenFlags(AMode) & ~O_NONBLOCK) != 0) error = errno;
  // Truncation waits for the lock, so a file another session is still reading is never emptied.
  // An empty file is left alone: cutting it to zero would make ext4 flush the whole upload to disk
  // when the file is closed, which costs a large upload a noticeable pause at its end.
  if (error == 0 && AMode == TFileOpenMode::fomCreate && FSizeWhenOpened > 0) {
    if (ftruncate(FHandle, 0) == 0)
      FSizeWhenOpened = 0;
    else
      error = errno;
  }
  if (error == 0) return;
  Unregister();
  close(FHandle);
  FHandle = -1;
  throw EFileOpenError(error, FPathName);
}

TFileStream::~TFileStream() {
  Unregister();
  if (FHandle >= 0) close(FHandle);  // closing also releases the lock
}

bool TFileStream::Register(TFileUse AUse) {
  std::string location = OpenFileLocation(FHandle, FPathName);
  if (!TOpenFiles::Instance().Acquire(location, AUse)) return false;
  FLocation = std::move(location);
  FUse = AUse;
  return true;
}

void TFileStream::Unregister() {
  if (FLocation.empty()) return;
  TOpenFiles::Instance().Release(FLocation, FUse);
  FLocation.clear();
}

int64_t TFileStream::Size() const {
  struct stat st {};
  if (fstat(FHandle, &st) != 0) ThrowSystemError("fstat");
  return st.st_size;
}

int64_t TFileStream::Position() const {
  const off_t position = lseek(FHandle, 0, SEEK_CUR);
  if (position < 0) ThrowSystemError("lseek");
  return position;
}

void TFileStream::Seek(int64_t APosition) {
  if (lseek(FHandle, static_cast<off_t>(APosition), SEEK_SET) < 0) ThrowSystemError("lseek");
}

size_t TFileStream::Read(void* ABuffer, size_t ACount) {
  for (;;) {
    const ssize_t count = read(FHandle, ABuffer, ACount);
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) ThrowSystemError("read");
  }
}

void TFileStream::Write(const void* ABuffer, size_t ACount) {
  const char* next = static_cast<const char*>(ABuffer);
  while (ACount > 0) {
    const ssize_t count = write(FHandle, next, ACount);
    if (count < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError("write");
    }
    next += count;
    ACount -= static_cast<size_t>(count);
  }
}

void TFileStream::SetSize(int64_t ASize) {
  if (ftruncate(FHandle, static_cast<off_t>(ASize)) != 0) ThrowSystemError("ftruncate");
}

}  // namespace kobix::platform
