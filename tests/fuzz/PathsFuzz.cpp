// libFuzzer entry: a session's walk through the virtual tree. Each input line is a path a client
// gives to CWD (or, with a leading '!', to a file command); it is resolved against the working
// directory, collapsed and translated through an alias list as the engine and the service do.
// Whatever the text, a relative path resolves to an absolute one without "..", and a translated
// path is the virtual root or lies inside its alias's folder with no "." or ".." left in it.
//   build/fuzz/bin/paths_fuzz tests/fuzz/corpus/paths

#include "FuzzSession.h"
#include "ftp/server/VirtualPath.h"
#include "service/VirtualFolders.h"

namespace {

using namespace kobix;

const service::TFTPDirectoryAliasList Aliases = {
    {"Music", "/srv/music"}, {"Video", "/srv/video/"}, {"a.b", "/srv/a"}, {"..", "/srv/dots"},
    {"Empty", ""},           {"music", "/srv/second"},
};

bool HasComponent(std::string_view APath, std::string_view AName) {
  size_t start = 0;
  while (start <= APath.size()) {
    size_t end = APath.find('/', start);
    if (end == std::string_view::npos) end = APath.size();
    if (APath.substr(start, end - start) == AName) return true;
    start = end + 1;
  }
  return false;
}

void CheckTranslation(const std::string& AVirtual, std::string_view AContext) {
  std::string local = AVirtual;
  if (!service::TranslatePath(Aliases, local)) {
    if (local != AVirtual) fuzz::Broken("refused path changed", AContext);
    return;
  }
  if (local == service::VirtualRootMarker) return;
  if (local.find('\0') != std::string::npos) fuzz::Broken("NUL in a local path", AContext);
  if (HasComponent(local, ".") || HasComponent(local, "..")) fuzz::Broken("dot component left in a local path", AContext);
  bool inside = false;
  for (const auto& alias : Aliases) {
    if (alias.Path.empty()) continue;
    std::string folder = alias.Path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (local == folder || (local.rfind(folder, 0) == 0 && local[folder.size()] == '/')) inside = true;
  }
  if (!inside) fuzz::Broken("local path outside every alias folder: " + local, AContext);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
  std::string current = "/";
  for (const std::string& line : fuzz::SplitInput(input)) {
    const bool fileCommand = !line.empty() && line[0] == '!';
    const std::string text = fileCommand ? line.substr(1) : ftp::StripTrailingSeparator(line);
    std::string slashed = text;
    for (char& c : slashed)
      if (c == '\\') c = '/';
    const std::string resolved = ftp::ResolveVirtualPath(current, text);
    if (!slashed.empty() && slashed[0] == '/') {
      if (resolved != slashed) fuzz::Broken("absolute path not returned as given", line);
    } else {
      if (resolved.empty() || resolved[0] != '/') fuzz::Broken("relative path did not resolve to an absolute one", line);
      if (HasComponent(resolved, "..")) fuzz::Broken(".. left in a resolved relative path: " + resolved, line);
    }
    const std::string collapsed = ftp::CollapseSeparators(resolved);
    if (collapsed.size() > resolved.size()) fuzz::Broken("collapsing made a path longer", line);
    if (collapsed.find("/\\") != std::string::npos || collapsed.find("\\/") != std::string::npos)
      fuzz::Broken("mixed separators left after collapsing", line);
    CheckTranslation(collapsed, line);
    CheckTranslation(text, line);
    // CWD keeps the new directory when the service accepts it.
    std::string probe = collapsed;
    if (!fileCommand && service::TranslatePath(Aliases, probe)) current = collapsed;
  }
  return 0;
}
