/*
 * Binds the engine's retrieve, store and existence events to the temporary tree, and supplies
 * helpers for data connections and payloads in transfer tests. Each virtual name maps to a local
 * path by being appended to the tree root, so "/a" becomes the root followed by "/a". The engine
 * starts only when Start is called.
 */
#include "TransferFixture.h"

#include <csignal>
#include <cstdint>

namespace kobix::test {

TTransferEngine::TTransferEngine() {
  std::signal(SIGPIPE, SIG_IGN);  // the test client writes to connections the server may close
  ftp::TIdFTPServer& server = FEngine.Server();
  server.Compressor = &FCompressor;
  server.OnPASVBeforeBind = [](ftp::TIdFTPServerContext&, std::string&, uint16_t& AMin, uint16_t& AMax,
                               platform::TIPVersion) {
    AMin = 20;
    AMax = 65535;
  };
  server.OnRetrieveFile = [this](ftp::TIdFTPServerContext&, const std::string& AName,
                                 ftp::TIdFTPServer::TStreamPtr& AStream) {
    AStream = std::make_unique<platform::TFileStream>(Local(AName), platform::TFileOpenMode::fomRead);
  };
  server.OnStoreFile = [this](ftp::TIdFTPServerContext&, const std::string& AName, bool AAppend, bool AResume,
                              ftp::TIdFTPServer::TStreamPtr& AStream) {
    ++StoreCalls;
    LastResume = AResume;
    // A resumed upload continues a file that is there, as in the service.
    const auto mode = AAppend || AResume ? platform::TFileOpenMode::fomAppend : platform::TFileOpenMode::fomCreate;
    AStream = std::make_unique<platform::TFileStream>(Local(AName), mode);
  };
  server.OnFileExistCheck = [this](ftp::TIdFTPServerContext&, const std::string& AName, bool& AExists) {
    // substr(1) drops the first character, the '/' of a virtual path, to give the name relative to
    // the tree.
    AExists = Tree.Exists(AName.substr(1));
  };
}

platform::TSocket ListenActive(TFtpTestClient& AClient) {
  // A backlog of 1 is enough because one data connection is expected.
  platform::TSocket listener = platform::TSocket::Listen("127.0.0.1", 0, 1, false);
  const uint16_t port = listener.LocalAddress().Port;
  // PORT carries the port as two bytes: 50000 is sent as 195,80 (50000/256 and 50000%256).
  const TReply reply =
      AClient.Command("PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256));
  EXPECT_EQ(reply.Code, 200) << reply.Text();
  return listener;
}

std::string Pattern(size_t ASize, unsigned ASeed) {
  std::string data(ASize, '\0');
  // The seed is spread by a multiplicative hash. Each byte then takes the top 8 bits of a linear
  // congruential step, so different seeds give different byte sequences.
  uint32_t x = ASeed * 2654435761u + 1;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

std::string Deflate(const std::string& AData, int ALevel) {
  std::string out;
  // Window bits 15, memory level 8 and strategy 0 are the values that MODE Z keeps fixed; only the
  // level varies.
  ftp::TIdCompressorZLib().CompressFTPDeflate(ftp::SourceFromString(AData), ftp::SinkToString(out), ALevel, 15, 8, 0);
  return out;
}

std::string Inflate(const std::string& AData) {
  std::string out;
  ftp::TIdCompressorZLib().DecompressFTPDeflate(ftp::SourceFromString(AData), ftp::SinkToString(out), 15);
  return out;
}

}  // namespace kobix::test
