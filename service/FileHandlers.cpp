#include "service/FileHandlers.h"

#include "ftp/server/Errors.h"
#include "ftp/server/ReplyTexts.h"
#include "platform/OpenFiles.h"
#include "service/FileInfoUnit.h"
#include "service/LocalNames.h"

#include <functional>
#include <vector>

namespace kobix::service {

namespace {

const char* const AccessDenied = "Access denied.";
const char* const NotFound = "Not found.";
const char* const AccessError = "Access error.";
const char* const UnknownError = "Unknown error.";
const char* const IsAFolder = "Is a directory.";
const char* const FolderNotEmpty = "Directory not empty.";

[[noreturn]] void Refuse(const char* AText) { throw ftp::EIdReplyError(550, AText); }

void CheckWritable(const TFileHandlerSettings& ASettings) {
  if (ASettings.ReadOnly) Refuse(AccessDenied);
}

// The local path of a virtual path, or the root marker; refused when it does not translate.
std::string Translate(const TFileHandlerSettings& ASettings, const std::string& APath) {
  std::string local = APath;
  if (!TranslatePath(ASettings.Aliases, local, LocalNameFromText) || !LeadsInside(ASettings.Aliases, local))
    Refuse(AccessDenied);
  return local;
}

// A local path below an alias; the virtual root is refused, as it cannot be changed.
std::string TranslateForChange(const TFileHandlerSettings& ASettings, const std::string& APath) {
  std::string local = Translate(ASettings, APath);
  if (local == VirtualRootMarker) Refuse(AccessDenied);
  return local;
}

// The shared folders themselves stay where they are: neither removed nor moved, and nothing moved
// over them.
void RefuseAliasFolder(const TFileHandlerSettings& ASettings, const std::string& ALocal) {
  if (HoldsAliasFolder(ASettings.Aliases, ALocal)) Refuse(AccessDenied);
}

// The entry a query or a time change works on; the virtual root has none.
TFileInfo ExistingEntry(const std::string& ALocal) {
  if (ALocal == VirtualRootMarker) Refuse(NotFound);
  TFileInfo info(ALocal);
  if (!info.IsExists()) Refuse(NotFound);
  return info;
}

// Named by the client's own virtual path: a reply never shows where the server keeps its files.
[[noreturn]] void ThrowOpenError(const char* AFormatStart, const std::string& AVirtualPath,
                                 const platform::EFileOpenError& AError) {
  throw ftp::EIdException(std::string(AFormatStart) + " \"" + ftp::EchoText(AVirtualPath) + "\". " +
                          AError.Description());
}

}  // namespace

void ChangeDirectory(const TFileHandlerSettings& ASettings, const std::string& APath) {
  const std::string local = Translate(ASettings, APath);
  if (local == VirtualRootMarker) return;
  const TFileInfo info(local);
  if (!info.IsExists() || !info.IsDirectory()) Refuse(NotFound);
}

std::unique_ptr<platform::TFileStream> RetrieveFile(const TFileHandlerSettings& ASettings, const std::string& APath) {
  const std::string local = Translate(ASettings, APath);
  if (local == VirtualRootMarker || !TFileInfo(local).IsFile()) Refuse(NotFound);
  try {
    return std::make_unique<platform::TFileStream>(local, platform::TFileOpenMode::fomRead);
  } catch (const platform::EFileOpenError& error) {
    ThrowOpenError("Cannot open file", APath, error);
  }
}

std::unique_ptr<platform::TFileStream> StoreFile(const TFileHandlerSettings& ASettings, const std::string& APath,
                                                 bool AAppend, bool AKeepExisting) {
  CheckWritable(ASettings);
  const std::string local = TranslateForChange(ASettings, APath);
  // A resumed upload continues a file that is there: it is never created (the offset would lie
  // past its end).
  const bool existing = AAppend || AKeepExisting;
  try {
    return std::make_unique<platform::TFileStream>(
        local, existing ? platform::TFileOpenMode::fomAppend : platform::TFileOpenMode::fomCreate);
  } catch (const platform::EFileOpenError& error) {
    ThrowOpenError(existing ? "Cannot open file" : "Cannot create file", APath, error);
  }
}

namespace {

// Runs AChange unless a transfer holds one of the entries (or, for a folder, anything inside it):
// a file lock does not stop a delete or a rename, so the registry of open files does. Refuses with
// AText when an entry is in use or AChange fails.
void ChangeUnlessInUse(const std::vector<std::string>& ALocals, const char* AText,
                       const std::function<bool()>& AChange) {
  std::vector<std::string> locations;
  for (const std::string& local : ALocals) {
    const std::string location = platform::RealLocation(local);
    locations.push_back(location.empty() ? local : location);
  }
  bool done = false;
  if (!platform::TOpenFiles::Instance().RunUnlessInUse(locations, [&] { done = AChange(); }) || !done) Refuse(AText);
}

}  // namespace

void DeleteFile(const TFileHandlerSettings& ASettings, const std::string& APath) {
  CheckWritable(ASettings);
  const std::string local = TranslateForChange(ASettings, APath);
  const TFileInfo info(local);
  if (!info.IsExists()) Refuse(NotFound);
  RefuseAliasFolder(ASettings, local);
  // DELE deletes a file; a client that wants a folder gone walks it and removes it with RMD.
  if (info.IsDirectory() && !ASettings.RecursiveDelete) Refuse(IsAFolder);
  ChangeUnlessInUse({local}, AccessError, [&] { return info.Delete(); });
}

void RenameFile(const TFileHandlerSettings& ASettings, const std::string& AOldPath, const std::string& ANewPath) {
  CheckWritable(ASettings);
  const std::string from = Translate(ASettings, AOldPath);
  const std::string to = TranslateForChange(ASettings, ANewPath);
  if (SameTextASCII(from, to)) Refuse(AccessDenied);
  // The root is no entry that could be renamed; an RNTO without RNFR renames from it.
  if (from == VirtualRootMarker) Refuse(NotFound);
  const TFileInfo info(from);
  if (!info.IsExists()) Refuse(NotFound);
  RefuseAliasFolder(ASettings, from);
  RefuseAliasFolder(ASettings, to);
  // A file or an empty folder may be replaced; a folder with anything in it never is: the rename
  // would lose all it holds. (The move itself checks again, in one step with the replacement.)
  if (TFileInfo(to).IsDirectory() && !platform::IsEmptyFolder(to)) Refuse(FolderNotEmpty);
  // A file being transferred can neither be moved away nor replaced.
  ChangeUnlessInUse({from, to}, UnknownError, [&] { return info.MoveTo(to); });
}

void MakeDirectory(const TFileHandlerSettings& ASettings, const std::string& APath) {
  CheckWritable(ASettings);
  if (!platform::MakeDirectories(TranslateForChange(ASettings, APath))) Refuse(UnknownError);
}

void RemoveDirectory(const TFileHandlerSettings& ASettings, const std::string& APath) {
  CheckWritable(ASettings);
  const std::string local = TranslateForChange(ASettings, APath);
  const TFileInfo info(local);
  if (!info.IsExists() || !info.IsDirectory()) Refuse(NotFound);
  RefuseAliasFolder(ASettings, local);
  if (ASettings.RecursiveDelete) {
    ChangeUnlessInUse({local}, UnknownError, [&] { return info.Delete(); });
    return;
  }
  // Only an empty folder goes, in one step: no file a transfer holds can lie in it, and a file
  // stored into it meanwhile makes the removal fail instead of being lost.
  switch (platform::RemoveEmptyFolder(local)) {
    case platform::TRemoveFolderResult::Removed: return;
    case platform::TRemoveFolderResult::NotEmpty: Refuse(FolderNotEmpty);
    case platform::TRemoveFolderResult::Failed: Refuse(UnknownError);
  }
}

int64_t GetFileSize(const TFileHandlerSettings& ASettings, const std::string& APath) {
  return ExistingEntry(Translate(ASettings, APath)).Size();
}

platform::TDateTime GetFileDate(const TFileHandlerSettings& ASettings, const std::string& APath) {
  return ExistingEntry(Translate(ASettings, APath)).LastWriteDateTime();
}

bool FileExistCheck(const TFileHandlerSettings& ASettings, const std::string& APath) {
  const std::string local = Translate(ASettings, APath);
  return local != VirtualRootMarker && TFileInfo(local).IsFile();
}

void SetCreationTime(const TFileHandlerSettings& ASettings, const std::string& APath, platform::TDateTime AUTC) {
  if (!ExistingEntry(Translate(ASettings, APath)).SetCreationTime(AUTC)) Refuse(UnknownError);
}

void SetModifiedTime(const TFileHandlerSettings& ASettings, const std::string& APath, platform::TDateTime AUTC) {
  if (!ExistingEntry(Translate(ASettings, APath)).SetLastWriteTime(AUTC)) Refuse(UnknownError);
}

}  // namespace kobix::service
