// A folder listing far larger than the sockets hold, for tests that stall or abort a listing in
// its middle.

#pragma once

#include "ftp/listing/ListOutput.h"
#include "ftp/server/FTPServer.h"

#include <string>

namespace kobix::test {

inline constexpr size_t LongListingEntries = 60000;  // about 15 MB of listing lines

// An OnListDirectory handler that lists LongListingEntries files with 200-character names.
inline ftp::TIdFTPServer::TOnListDirectoryEvent LongListing() {
  return [](ftp::TIdFTPServerContext&, const std::string&, ftp::TIdFTPListOutput& AListing, const std::string&,
            const std::string&) {
    const std::string padding(200, 'n');
    for (size_t i = 0; i < LongListingEntries; ++i) {
      ftp::TIdFTPListOutputItem& item = AListing.Add();
      item.FileName(padding + std::to_string(i));
      item.Size(static_cast<int64_t>(i));
      item.ItemType(ftp::ditFile);
    }
  };
}

}  // namespace kobix::test
