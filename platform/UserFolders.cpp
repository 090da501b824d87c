#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

namespace kobix::platform {

namespace {

// The variable's value when it is an absolute path, else empty (relative values are ignored, as
// the desktop's base folder rules ask).
std::string AbsoluteVariable(const char* AName) {
  const char* value = std::getenv(AName);
  return value && value[0] == '/' ? value : "";
}

// The value of one line of user-dirs.dirs when it assigns ANameAssignment ("XDG_DOCUMENTS_DIR=")
// a double-quoted "$HOME/..." or absolute path; the file is shell text, so a backslash takes the
// next character as it is. Empty for any other line.
std::string AssignedFolder(const std::string& ALine, const std::string& ANameAssignment, const std::string& AHome) {
  const size_t start = ALine.find_first_not_of(" \t");
  if (start == std::string::npos || ALine.compare(start, ANameAssignment.size(), ANameAssignment) != 0) return "";
  size_t at = start + ANameAssignment.size();
  if (at >= ALine.size() || ALine[at] != '"') return "";
  std::string value;
  bool closed = false;
  for (++at; at < ALine.size(); ++at) {
    if (ALine[at] == '"') {
      closed = true;
      break;
    }
    if (ALine[at] == '\\' && at + 1 < ALine.size()) ++at;
    value += ALine[at];
  }
  if (!closed) return "";
  if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) return AHome + value.substr(5);
  return value.rfind('/', 0) == 0 ? value : "";
}

}  // namespace

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return "/tmp";
}

std::string ConfigFolder() {
  const std::string config = AbsoluteVariable("XDG_CONFIG_HOME");
  return config.empty() ? HomeFolder() + "/.config" : config;
}

std::string DocumentsFolderFromUserDirs(const std::string& AUserDirs, const std::string& AHome) {
  std::istringstream lines(AUserDirs);
  std::string line, folder;
  while (std::getline(lines, line))
    if (std::string named = AssignedFolder(line, "XDG_DOCUMENTS_DIR=", AHome); !named.empty())
      folder = named;  // the last one counts
  return folder;
}

std::string DocumentsFolder() {
  if (std::string documents = AbsoluteVariable("XDG_DOCUMENTS_DIR"); !documents.empty()) return documents;
  const std::string home = HomeFolder();
  std::ifstream file(ConfigFolder() + "/user-dirs.dirs");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (std::string named = DocumentsFolderFromUserDirs(text, home); !named.empty()) return named;
  return home + "/Documents";
}

bool ForceDirectories(const std::string& APath) {
  std::error_code error;
  std::filesystem::create_directories(APath, error);
  return !error && std::filesystem::is_directory(APath, error);
}

bool FolderExists(const std::string& APath) {
  std::error_code error;
  return std::filesystem::is_directory(APath, error);
}

}  // namespace kobix::platform
