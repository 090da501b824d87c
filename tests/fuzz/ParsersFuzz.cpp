// libFuzzer entry: every argument parser and the inflater on arbitrary bytes.
//   ./parsers_fuzz -max_total_time=60

#include "FuzzCheck.h"
#include "HostileInputExercise.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
  const std::string problem = kobix::test::ExerciseParsers(input);
  if (!problem.empty()) kobix::fuzz::Broken(problem, input);
  return 0;
}
