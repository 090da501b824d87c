// libFuzzer entry: OPTS MLST, OPTS UTF8, OPTS UTF-8, OPTS MODE Z and MODE on one logged-in session.
// The first byte of each input line picks the command, the rest is its parameter. Replies stay well
// formed, a refused MODE Z option changes nothing, the compression level stays in its range with
// the fixed zlib settings untouched, and the session encoding is ISO-8859-1 or UTF-8.
//   build/fuzz/bin/options_fuzz tests/fuzz/corpus/options

#include "FuzzSession.h"

namespace {

const char* const Prefixes[] = {"OPTS MLST ",  "OPTS UTF8 ", "OPTS UTF-8 ", "OPTS MODE Z ",
                                "OPTS MODE Z", "OPTS ",      "MODE ",       "MLST "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace kobix;
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
  fuzz::TFuzzEngine& engine = fuzz::TFuzzEngine::Instance();
  platform::TSocket client;
  auto session = engine.LoggedInSession(client);
  bool alive = true;
  for (const std::string& line : fuzz::SplitInput(input, 16)) {
    if (!alive) break;
    if (line.empty()) continue;
    const std::string command = Prefixes[static_cast<unsigned char>(line[0]) % std::size(Prefixes)] + line.substr(1);
    const int levelBefore = session->FZLibCompressionLevel;
    const std::vector<int> codes = fuzz::DispatchChecked(*session, client, command, alive);
    if (codes.size() != 1) fuzz::Broken("not exactly one reply", command);
    if (session->FZLibCompressionLevel < 0 || session->FZLibCompressionLevel > 9)
      fuzz::Broken("MODE Z level out of range", command);
    if (session->FZLibWindowBits != 15 || session->FZLibMemLevel != 8 || session->FZLibStratagy != 0)
      fuzz::Broken("fixed zlib settings changed", command);
    if (codes.front() != 200 && session->FZLibCompressionLevel != levelBefore)
      fuzz::Broken("refused option changed the level", command);
    const auto encoding = session->Connection().Encoding();
    if (encoding != ftp::TIdTextEncoding::encLatin1 && encoding != ftp::TIdTextEncoding::encUTF8)
      fuzz::Broken("session encoding", command);
  }
  return 0;
}
