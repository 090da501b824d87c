/*
 * Makes a unique temporary folder with mkdtemp, offers file helpers on paths relative to it, lists
 * its contents for comparing before and after, and deletes it recursively in the destructor.
 */
#include "common/TempTree.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

namespace kobix::test {

TTempTree::TTempTree() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kobix-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the created path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FRoot = pattern;
}

TTempTree::~TTempTree() {
  std::error_code ignored;
  // Errors are ignored so the destructor never throws, even when the folder is already gone.
  std::filesystem::remove_all(FRoot, ignored);
}

void TTempTree::WriteFile(const std::string& ARelative, const std::string& AContent) const {
  // For "a/b/c.txt" this creates a and a/b first; existing folders are left as they are.
  std::filesystem::create_directories(std::filesystem::path(Path(ARelative)).parent_path());
  std::ofstream out(Path(ARelative), std::ios::binary | std::ios::trunc);
  out << AContent;
  // A failed open or write shows up as a failed flush and throws with the full path.
  if (!out.flush()) throw std::runtime_error("cannot write " + Path(ARelative));
}

std::string TTempTree::ReadFile(const std::string& ARelative) const {
  std::ifstream in(Path(ARelative), std::ios::binary);
  // A missing file reads as an empty string, because a stream that failed to open yields no
  // characters.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TTempTree::MakeFolder(const std::string& ARelative) const { std::filesystem::create_directories(Path(ARelative)); }

bool TTempTree::Exists(const std::string& ARelative) const {
  std::error_code ignored;
  // symlink_status looks at a link itself, so a dangling symlink counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(Path(ARelative), ignored));
}

std::string TTempTree::Snapshot() const {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FRoot))
    names.insert(std::filesystem::relative(entry.path(), FRoot).string());
  std::ostringstream out;
  for (const std::string& name : names) out << name << "\n";
  return out.str();
}

}  // namespace kobix::test
