// A folder listing far larger than the sockets hold, for tests that stall or abort a listing in
// its middle.

#pragma once

#include "ftp/server/FTPServer.h"

#include <cstddef>

namespace kobix::test {

inline constexpr size_t LongListingEntries = 60000;  // about 15 MB of listing lines

// An OnListDirectory handler that lists LongListingEntries files with 200-character names.
ftp::TIdFTPServer::TOnListDirectoryEvent LongListing();

}  // namespace kobix::test
