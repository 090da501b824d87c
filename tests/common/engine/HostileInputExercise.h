#pragma once

// Runs one piece of untrusted text through every argument parser and the inflater and checks what
// must hold for any input. Shared by the bounded hostile-input test and the libFuzzer targets.

#include <string>
#include <string_view>

namespace kobix::test {

/// Returns "" when every invariant held, else what broke. Conversion errors and zlib errors are the
/// expected refusals; any other exception escapes to the caller as a failure.
std::string ExerciseParsers(std::string_view AInput);

}  // namespace kobix::test
