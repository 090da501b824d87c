#pragma once

#include "host/Transfer.h"
#include "platform/DateTime.h"

#include <string>

namespace kobix::host {

/// One line of the transfer log in the xferlog format that wu-ftpd, vsftpd and ProFTPD write and
/// log analysers read, ended by a line feed:
///
///   current-time transfer-time remote-host file-size filename transfer-type special-action-flag
///   direction access-mode username service-name authentication-method authenticated-user-id
///   completion-status
///
/// ALocalNow is the local time the line is written at ("Mon Dec 14 00:30:57 2026"). The transfer
/// time is whole seconds, at least 1; the file size is the bytes moved; blanks and control
/// characters of the file name become "_" so that the line keeps its fields. Transfer type "a" or
/// "b", special action "C" for MODE Z else "_", direction "o" (download) or "i" (upload), access
/// mode "a" (anonymous) or "r", service "ftp", no RFC 931 identity ("0 *"), completion "c" or "i".
std::string XferlogLine(const TFinishedTransfer& ATransfer, platform::TDateTime ALocalNow);

}  // namespace kobix::host
