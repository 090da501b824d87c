// libFuzzer entry: a session's walk through the virtual tree. Each input line is a path a client
// gives to CWD (or, with a leading '!', to a file command); it is resolved against the working
// directory, collapsed and translated through an alias list as the engine and the service do.
// Whatever the text, a relative path resolves to an absolute one without "..", and a translated
// path is the virtual root or lies inside the folder of the alias it names (the first of that name),
// with no "." or ".." left in it.
//   build/fuzz/bin/paths_fuzz tests/fuzz/corpus/paths

#include "FuzzCheck.h"
#include "ftp/server/VirtualPath.h"
#include "service/VirtualFolders.h"

#include <cstdio>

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

// The same names, each folder replaced by "/alias<index>": what a path translates to there tells
// which alias it went through.
const service::TFTPDirectoryAliasList Marked = [] {
  service::TFTPDirectoryAliasList marked = Aliases;
  for (size_t i = 0; i < marked.size(); ++i)
    if (!marked[i].Path.empty()) marked[i].Path = "/alias" + std::to_string(i);
  return marked;
}();

std::string Folded(std::string AText) {
  for (char& c : AText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return AText;
}

void CheckTranslation(const std::string& AVirtual, std::string_view AContext) {
  std::string local = AVirtual;
  const bool accepted = service::TranslatePath(Aliases, local);
  std::string marked = AVirtual;
  if (service::TranslatePath(Marked, marked) != accepted)
    fuzz::Broken("the folders decided whether a path is served", AContext);
  if (!accepted) {
    if (local != AVirtual) fuzz::Broken("refused path changed", AContext);
    return;
  }
  if (local == service::VirtualRootMarker) {
    if (marked != local) fuzz::Broken("the virtual root depends on the folders", AContext);
    return;
  }
  if (local.find('\0') != std::string::npos) fuzz::Broken("NUL in a local path", AContext);
  if (HasComponent(local, ".") || HasComponent(local, ".."))
    fuzz::Broken("dot component left in a local path", AContext);
  // The alias the path went through: named in the path, the first of its name, and the local path
  // is its folder with the same rest as the marked one.
  size_t index = 0;
  if (std::sscanf(marked.c_str(), "/alias%zu", &index) != 1 || index >= Aliases.size())
    fuzz::Broken("no alias behind " + marked, AContext);
  const std::string markedFolder = "/alias" + std::to_string(index);
  if (marked != markedFolder && marked.rfind(markedFolder + "/", 0) != 0)
    fuzz::Broken("marked path " + marked, AContext);
  const service::TFTPDirectoryAlias& alias = Aliases[index];
  if (Folded(AVirtual).find(Folded(alias.Alias)) == std::string::npos)
    fuzz::Broken("went through an alias it does not name", AContext);
  for (size_t i = 0; i < index; ++i)
    if (Folded(Aliases[i].Alias) == Folded(alias.Alias))
      fuzz::Broken("went through a later alias of the same name", AContext);
  std::string folder = alias.Path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (local != folder + marked.substr(markedFolder.size()))
    fuzz::Broken("local path outside its alias folder: " + local, AContext);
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
      if (resolved.empty() || resolved[0] != '/')
        fuzz::Broken("relative path did not resolve to an absolute one", line);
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
