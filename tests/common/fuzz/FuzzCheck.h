#pragma once

// What every fuzz target shares: reporting a broken invariant, and cutting an input into lines.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kobix::fuzz {

/// Reports AWhat with the input that broke it (printable, at most 400 bytes) and aborts, so that
/// libFuzzer saves the input.
[[noreturn]] void Broken(const std::string& AWhat, std::string_view AContext);

/// Splits fuzz input into lines at LF (a CR before it is dropped), at most AMax of them.
std::vector<std::string> SplitInput(std::string_view AInput, size_t AMax = 64);

}  // namespace kobix::fuzz
