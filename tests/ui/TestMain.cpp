#include <cstring>
#include <vector>

#include "ui/Application.h"

int RunMainFormTests(int argc, char** argv);
int RunInstanceTests(int argc, char** argv);

// "ui_tests MainForm fn" or "ui_tests Instance fn" runs only that function of one test object
// (ctest has one entry per function); without an object name both objects run in full.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kobix::ui::TKobixApplication application(argc, argv);
  if (argc > 1 && (std::strcmp(argv[1], "MainForm") == 0 || std::strcmp(argv[1], "Instance") == 0)) {
    const bool mainForm = std::strcmp(argv[1], "MainForm") == 0;
    std::vector<char*> rest{argv[0]};
    for (int i = 2; i < argc; ++i) rest.push_back(argv[i]);
    const int count = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    return (mainForm ? RunMainFormTests(count, rest.data()) : RunInstanceTests(count, rest.data())) == 0 ? 0 : 1;
  }
  int failures = RunMainFormTests(argc, argv);
  failures += RunInstanceTests(argc, argv);
  return failures == 0 ? 0 : 1;
}
