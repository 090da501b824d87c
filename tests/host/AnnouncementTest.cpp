// What the server is announced as: the name made from the host name, never longer than one DNS
// label and never cut inside a character, and the TXT record that tells a file manager where to go
// and whom to log in as.

#include "host/Announcement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kobix::host {
namespace {

std::string Repeat(const std::string& AText, size_t ACount) {
  std::string text;
  for (size_t i = 0; i < ACount; ++i) text += AText;
  return text;
}

TEST(AnnouncementTest, TheNameIsMadeFromTheHostNameAndCutBetweenCharacters) {
  struct TRow {
    const char* Case;
    std::string HostName, Name;
  };
  // "KOBIX Server on " takes 16 of the 63 bytes; 47 are left for the host name.
  const TRow rows[] = {
      {"a short name", "kobix-pc", "KOBIX Server on kobix-pc"},
      {"47 bytes fit exactly", Repeat("h", 47), "KOBIX Server on " + Repeat("h", 47)},
      {"48 bytes are cut to 47", Repeat("h", 48), "KOBIX Server on " + Repeat("h", 47)},
      {"the longest host name", Repeat("h", 63), "KOBIX Server on " + Repeat("h", 47)},
      {"Korean, 3 bytes each: 15 fit in 47", Repeat("가", 21), "KOBIX Server on " + Repeat("가", 15)},
      {"2 bytes each: 23 fit in 47", Repeat("é", 24), "KOBIX Server on " + Repeat("é", 23)},
      {"4 bytes each: 11 fit in 47", Repeat("😀", 12), "KOBIX Server on " + Repeat("😀", 11)},
      {"a cut after an ASCII start", "pc-" + Repeat("가", 20), "KOBIX Server on pc-" + Repeat("가", 14)},
      {"no host name", "", "KOBIX Server on "},
  };
  for (const TRow& row : rows) {
    const std::string name = AnnouncedName(row.HostName);
    EXPECT_EQ(name, row.Name) << row.Case;
    EXPECT_LE(name.size(), MaxAnnouncedName) << row.Case;
  }
}

TEST(AnnouncementTest, TheTxtRecordNamesTheAccountWhereItIsTheWayIn) {
  struct TRow {
    const char* Case;
    bool Anonymous;
    std::string User;
    std::vector<std::string> Txt;
  };
  const TRow rows[] = {
      {"the account", false, "alice", {"path=/", "u=alice"}},
      {"anonymous logins on", true, "alice", {"path=/"}},
      {"no user name", false, "", {"path=/"}},
      {"a name with a space and Korean", false, "김 철수", {"path=/", "u=김 철수"}},
      {"a name with '=' (the value starts after the first)", false, "a=b", {"path=/", "u=a=b"}},
      {"253 bytes: the entry is 255, the most there is", false, Repeat("x", 253), {"path=/", "u=" + Repeat("x", 253)}},
      {"254 bytes: a cut name would be another, so none", false, Repeat("x", 254), {"path=/"}},
  };
  for (const TRow& row : rows) {
    settings::TPreference preference;
    preference.FAllowAnonymous = row.Anonymous;
    preference.FUsername = row.User;
    preference.FPassword = "secret";
    EXPECT_EQ(AnnouncedTxt(preference), row.Txt) << row.Case;
  }
}

}  // namespace
}  // namespace kobix::host
