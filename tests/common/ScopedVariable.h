#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kobix::test {

/// Sets an environment variable of this process while it lives and then puts the old value back
/// (set it before any thread that reads the environment starts).
class TScopedVariable {
 public:
  TScopedVariable(const char* AName, const std::string& AValue) : FName(AName) {
    if (const char* old = std::getenv(AName)) FOld = old;
    setenv(AName, AValue.c_str(), 1);
  }
  ~TScopedVariable() {
    if (FOld)
      setenv(FName.c_str(), FOld->c_str(), 1);
    else
      unsetenv(FName.c_str());
  }
  TScopedVariable(const TScopedVariable&) = delete;
  TScopedVariable& operator=(const TScopedVariable&) = delete;

 private:
  std::string FName;
  std::optional<std::string> FOld;
};

}  // namespace kobix::test
