/*
 * TFileInfo looks up an entry's attributes once, in the constructor, and every query reads that
 * snapshot. Each change first checks the snapshot's existence, so an entry missing at construction
 * is never deleted, moved or retimed, even if it has appeared since.
 */
#include "service/FileInfoUnit.h"

#include <utility>

namespace kobix::service {

TFileInfo::TFileInfo(std::string APathName) : FPathName(std::move(APathName)) {
  // Existence is judged later by whether this lookup filled in a name, not by a return value.
  platform::FindEntry(FPathName, FAttribute);
}

platform::TDateTime TFileInfo::CreationDateTime() const {
  return platform::DateTimeFromFileTime(FAttribute.CreationTime);
}

platform::TDateTime TFileInfo::LastAccessDateTime() const {
  return platform::DateTimeFromFileTime(FAttribute.LastAccessTime);
}

platform::TDateTime TFileInfo::LastWriteDateTime() const {
  return platform::DateTimeFromFileTime(FAttribute.LastWriteTime);
}

bool TFileInfo::Delete() const { return IsExists() && platform::DeleteEntry(FPathName); }

bool TFileInfo::MoveTo(const std::string& APathName) const {
  return IsExists() && platform::MoveEntry(FPathName, APathName);
}

bool TFileInfo::SetCreationTime(platform::TDateTime AValue) const {
  return IsExists() && platform::SetCreationTime(FPathName, AValue);
}

bool TFileInfo::SetLastAccessTime(platform::TDateTime AValue) const {
  return IsExists() && platform::SetLastAccessTime(FPathName, AValue);
}

bool TFileInfo::SetLastWriteTime(platform::TDateTime AValue) const {
  return IsExists() && platform::SetLastWriteTime(FPathName, AValue);
}

TFileInfo FileInfoWithoutTrailingSeparator(const std::string& APath) {
  // Only one slash goes: "/a/b/" becomes "/a/b" and "a//" becomes "a/". The size check keeps "/"
  // whole.
  if (APath.size() > 1 && APath.back() == '/') return TFileInfo(APath.substr(0, APath.size() - 1));
  return TFileInfo(APath);
}

}  // namespace kobix::service
