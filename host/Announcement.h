#pragma once

#include "settings/PreferenceUnit.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kobix::host {

/// The DNS-SD service type of an FTP server, under which file managers list it.
inline constexpr const char* AnnouncedType = "_ftp._tcp";
/// The longest service name DNS-SD takes, in bytes: one DNS label.
inline constexpr std::size_t MaxAnnouncedName = 63;
/// The longest entry of a TXT record, in bytes.
inline constexpr std::size_t MaxTxtEntry = 255;

/// The name the server is announced under: "KOBIX Server on <host name>", cut to MaxAnnouncedName
/// bytes without splitting a UTF-8 character.
std::string AnnouncedName(const std::string& AHostName);

/// The TXT record: "path=/" (the root, where the folders are), then "u=<user name>" where the
/// account is the way in. Not while anonymous logins are on: both programs then tell users to log
/// in as anonymous, and a file manager given no user logs in so. Nor for an empty user name, or
/// one too long for a TXT entry (a cut name would be another).
std::vector<std::string> AnnouncedTxt(const settings::TPreference& APreference);

}  // namespace kobix::host
