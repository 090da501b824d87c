#pragma once

#include <string>
#include <vector>

namespace kobix::ftp {

/// One virtual folder: the top-level directory name clients see (matched ignoring the case of
/// ASCII letters) and the local folder it maps to (with or without a trailing "/"). The service
/// builds its virtual tree from these and the settings store them; the record sits here, below
/// both, so the settings need nothing of the service.
struct TFTPDirectoryAlias {
  std::string Alias;
  std::string Path;

  friend bool operator==(const TFTPDirectoryAlias&, const TFTPDirectoryAlias&) = default;
};

/// The ordered alias list; the first of several equal aliases wins every lookup.
using TFTPDirectoryAliasList = std::vector<TFTPDirectoryAlias>;

}  // namespace kobix::ftp

// The service and the layers above it know the record by its service name.
namespace kobix::service {
using ftp::TFTPDirectoryAlias;
using ftp::TFTPDirectoryAliasList;
}  // namespace kobix::service
