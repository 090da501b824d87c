/*
 * Builds an OnListDirectory handler that ignores the requested path. It fills the listing with
 * LongListingEntries files, each named by 200 'n' characters plus its index and sized by that
 * index.
 */
#include "LongListing.h"

#include "ftp/listing/ListOutput.h"

#include <string>

namespace kobix::test {

ftp::TIdFTPServer::TOnListDirectoryEvent LongListing() {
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
