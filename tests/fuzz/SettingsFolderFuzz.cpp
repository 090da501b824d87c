// libFuzzer entry: a stored folder entry ("alias|path") read back with AddFolder. Nothing is added
// without a "|"; otherwise exactly one folder, split at the last "|", whose path is the start of
// the text after it and at most 260 characters long.
//   build/fuzz/bin/settings_folder_fuzz tests/fuzz/corpus/settings_folder

#include "FuzzCheck.h"
#include "settings/PreferenceUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace kobix;
  const std::string text(reinterpret_cast<const char*>(AData), ASize);
  settings::TPreference preference;
  preference.AddFolder(text);
  const size_t bar = text.rfind('|');
  if (bar == std::string::npos) {
    if (!preference.FDirList.empty()) fuzz::Broken("a folder without a bar", text);
    return 0;
  }
  if (preference.FDirList.size() != 1) fuzz::Broken("not exactly one folder", text);
  const auto& folder = preference.FDirList.front();
  if (folder.Alias != text.substr(0, bar)) fuzz::Broken("alias not the text before the last bar", text);
  const std::string rest = text.substr(bar + 1);
  if (rest.compare(0, folder.Path.size(), folder.Path) != 0)
    fuzz::Broken("path not the start of the text after the bar", text);
  if (folder.Path.size() > 260 * 4) fuzz::Broken("path longer than 260 characters", text);
  if (rest.size() <= 260 && folder.Path != rest) fuzz::Broken("a short path was cut", text);
  return 0;
}
