// libFuzzer entry: the timestamp arguments of MDTM, MFMT, MFCT, MFF and SITE UTIME, both through
// their parsers (with the invariants of the hostile-input exercise) and through the commands on
// one logged-in session, whose file events answer from memory. Replies stay well formed, each line
// gets one reply, and a time that reaches a file is a real date.
//   build/fuzz/bin/timestamps_fuzz tests/fuzz/corpus/timestamps

#include "FuzzSession.h"
#include "HostileInputExercise.h"

namespace {

const char* const Prefixes[] = {"MDTM ", "MFMT ", "MFCT ", "MFF ", "SITE UTIME "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace kobix;
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
  if (ASize > 0) {
    const std::string problem = test::ExerciseParsers(input.substr(1));
    if (!problem.empty()) fuzz::Broken(problem, input);
  }
  fuzz::TFuzzEngine& engine = fuzz::TFuzzEngine::Instance();
  platform::TSocket client;
  auto session = engine.LoggedInSession(client);
  bool alive = true;
  for (const std::string& line : fuzz::SplitInput(input, 8)) {
    if (!alive) break;
    if (line.empty()) continue;
    const std::string command = Prefixes[static_cast<unsigned char>(line[0]) % std::size(Prefixes)] + line.substr(1);
    engine.LastSetTime.reset();
    const std::vector<int> codes = fuzz::DispatchChecked(*session, client, command, alive);
    if (codes.size() != 1) fuzz::Broken("not exactly one reply", command);
    if (engine.LastSetTime) {
      const platform::TDateTimeFields fields = platform::DecodeDateTime(*engine.LastSetTime);
      if (fields.Year < 1 || fields.Year > 9999) fuzz::Broken("impossible time set on a file", command);
    }
  }
  return 0;
}
