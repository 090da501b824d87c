#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Files.h"
#include "service/VirtualFolders.h"

namespace kobix::service {

/// The settings the file handlers read: one immutable snapshot per call.
struct TFileHandlerSettings {
  std::vector<TFTPDirectoryAlias> Aliases;
  bool ReadOnly = false;
  bool ShowHiddenFiles = false;
  bool ShowSystemFiles = false;
  /// DELE also deletes a folder with everything in it, and RMD a folder that is not empty (off:
  /// DELE refuses a folder and RMD removes only an empty one).
  bool RecursiveDelete = false;
  /// Links that lead outside the shared folders are listed with their target's size and date (off:
  /// with the link's own, so that a listing tells nothing about what lies outside).
  bool OutsideLinkDetails = false;
};

// The file operations behind the engine's file events. Each takes the engine's resolved virtual
// path and refuses with kobix::ftp::EIdReplyError(550, "Access denied." | "Not found." |
// "Access error." | "Unknown error."), checking in this order: read-only (where it applies),
// translation, existence, then the operation. The virtual root is a folder for ChangeDirectory,
// cannot be changed ("Access denied.") and has no local entry to query ("Not found.").

/// Succeeds when the path is the virtual root or an existing local folder.
void ChangeDirectory(const TFileHandlerSettings& ASettings, const std::string& APath);

/// Opens an existing file for reading under the registry's rule (shared with other readers, or
/// exclusive). An open failure throws kobix::ftp::EIdException
/// "Cannot open file \"<virtual path>\". <system description>".
std::unique_ptr<platform::TFileStream> RetrieveFile(const TFileHandlerSettings& ASettings, const std::string& APath);

/// Opens a file for writing under the exclusive lock. AAppend and AKeepExisting (a resumed upload):
/// the file must exist and is not truncated ("Cannot open file ..." otherwise). Plain stores create
/// or replace it; their failures read "Cannot create file ...".
std::unique_ptr<platform::TFileStream> StoreFile(const TFileHandlerSettings& ASettings, const std::string& APath,
                                                 bool AAppend, bool AKeepExisting = false);

/// Deletes a file. A folder is refused ("Is a directory."), unless RecursiveDelete is set: it is
/// then deleted with everything in it. A shared folder itself, or one holding it, is never deleted
/// ("Access denied.").
void DeleteFile(const TFileHandlerSettings& ASettings, const std::string& APath);

/// Moves an entry, possibly to another alias's folder, replacing an existing target. Refused when
/// both paths name the same local path ignoring the case of ASCII letters, and when either is or
/// holds a shared folder itself ("Access denied.").
void RenameFile(const TFileHandlerSettings& ASettings, const std::string& AOldPath, const std::string& ANewPath);

/// Creates a folder with its missing parents; an existing folder counts as success.
void MakeDirectory(const TFileHandlerSettings& ASettings, const std::string& APath);

/// Removes an empty folder; one with anything in it is refused ("Directory not empty.") unless
/// RecursiveDelete is set, which deletes it with everything in it. A file or a missing entry is
/// "Not found.", a shared folder itself "Access denied.".
void RemoveDirectory(const TFileHandlerSettings& ASettings, const std::string& APath);

/// The entry's size in bytes (0 for a folder).
int64_t GetFileSize(const TFileHandlerSettings& ASettings, const std::string& APath);

/// The entry's last-write time, UTC.
platform::TDateTime GetFileDate(const TFileHandlerSettings& ASettings, const std::string& APath);

/// True when the path names an existing file (folders and refused paths give false).
bool FileExistCheck(const TFileHandlerSettings& ASettings, const std::string& APath);

/// Set the entry's creation / last-write time to AUTC (no time-zone change). Allowed on a
/// read-only server. The host cannot set a creation time, so that one answers "Unknown error.".
void SetCreationTime(const TFileHandlerSettings& ASettings, const std::string& APath, platform::TDateTime AUTC);
void SetModifiedTime(const TFileHandlerSettings& ASettings, const std::string& APath, platform::TDateTime AUTC);

}  // namespace kobix::service
