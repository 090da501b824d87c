/*
 * Builds what the server is announced with: a prefixed host name cut to one DNS label, and a TXT
 * record that names the account only when it is the sole way in.
 */
#include "host/Announcement.h"

namespace kobix::host {

namespace {

constexpr const char* NamePrefix = "KOBIX Server on ";

// True for a UTF-8 continuation byte (10xxxxxx), which can never start a character, so a cut must
// not land on one.
bool ContinuesCharacter(char AByte) { return (static_cast<unsigned char>(AByte) & 0xC0) == 0x80; }

}  // namespace

std::string AnnouncedName(const std::string& AHostName) {
  std::string name = NamePrefix + AHostName;
  if (name.size() <= MaxAnnouncedName) return name;
  size_t end = MaxAnnouncedName;
  while (end > 0 && ContinuesCharacter(name[end])) --end;  // name[end] is the first byte left out
  name.resize(end);
  return name;
}

std::vector<std::string> AnnouncedTxt(const settings::TPreference& APreference) {
  std::vector<std::string> txt{"path=/"};
  const std::string user = "u=" + APreference.FUsername;
  if (!APreference.FAllowAnonymous && !APreference.FUsername.empty() && user.size() <= MaxTxtEntry) txt.push_back(user);
  return txt;
}

}  // namespace kobix::host
