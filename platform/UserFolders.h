#pragma once

#include <string>

namespace kobix::platform {

/// The user's home folder: $HOME when set, else the home of the user's account.
std::string HomeFolder();

/// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string ConfigFolder();

/// The user's documents folder: $XDG_DOCUMENTS_DIR when it is an absolute path, else the one named
/// in the desktop's user-dirs.dirs file of the configuration folder, else ~/Documents.
std::string DocumentsFolder();

/// The documents folder named by the text of a user-dirs.dirs file (lines as
/// XDG_DOCUMENTS_DIR="$HOME/Documents", with AHome in place of $HOME); empty when it names none.
std::string DocumentsFolderFromUserDirs(const std::string& AUserDirs, const std::string& AHome);

/// Creates a folder and every missing parent; an existing folder counts as success.
bool ForceDirectories(const std::string& APath);

/// Whether a local folder exists.
bool FolderExists(const std::string& APath);

}  // namespace kobix::platform
