#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kobix::test {

/// A fresh temporary folder, removed with everything in it when the object goes.
class TTempTree {
 public:
  TTempTree();
  ~TTempTree();
  TTempTree(const TTempTree&) = delete;
  TTempTree& operator=(const TTempTree&) = delete;

  const std::string& Root() const { return FRoot; }
  std::string Path(const std::string& ARelative) const { return FRoot + "/" + ARelative; }

  /// Writes a file, creating its missing parent folders.
  void WriteFile(const std::string& ARelative, const std::string& AContent) const;
  std::string ReadFile(const std::string& ARelative) const;
  void MakeFolder(const std::string& ARelative) const;
  bool Exists(const std::string& ARelative) const;

  /// Every path below the root, relative and sorted: a snapshot to compare before and after.
  std::string Snapshot() const;

 private:
  std::string FRoot;
};

}  // namespace kobix::test
