#pragma once

// An engine serving one temporary folder, with helpers for the data connections of a test client.

#include "EngineFixture.h"
#include "common/DataConnection.h"
#include "common/TempTree.h"
#include "ftp/data/Compressor.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kobix::test {

/// The engine with its file events bound straight to a temporary folder: the virtual path "/x"
/// is the file x in the folder. Passive listeners take the range 20 to 65535, as in the service.
class TTransferEngine {
 public:
  TTransferEngine();

  ftp::TIdFTPServer& Server() { return FEngine.Server(); }
  void Start() { FEngine.Start(); }
  std::unique_ptr<TFtpTestClient> LoggedIn() { return FEngine.LoggedIn(); }
  std::string Local(const std::string& AVirtual) const { return Tree.Root() + AVirtual; }

  kobix::test::TTempTree Tree;
  int StoreCalls = 0;
  bool LastResume = false;

 private:
  ftp::TIdCompressorZLib FCompressor;
  TEngineFixture FEngine;
};

/// A listener for an active data connection, announced with PORT.
platform::TSocket ListenActive(TFtpTestClient& AClient);

/// A pattern that shows a shifted or truncated copy.
std::string Pattern(size_t ASize, unsigned ASeed = 1);

/// AData compressed as MODE Z sends it, at ALevel.
std::string Deflate(const std::string& AData, int ALevel = 7);

/// The MODE Z stream AData expanded.
std::string Inflate(const std::string& AData);

}  // namespace kobix::test
