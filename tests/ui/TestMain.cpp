#include <cstring>
#include <vector>

#include "ui/Application.h"

int RunMainFormTests(int argc, char** argv);
int RunInstanceTests(int argc, char** argv);
int RunConnectPanelTests(int argc, char** argv);
int RunNoticeTests(int argc, char** argv);
int RunCloseAndTrayTests(int argc, char** argv);
int RunTransferViewTests(int argc, char** argv);
int RunLanguageTests(int argc, char** argv);

namespace {

struct TTestObject {
  const char* Name;
  int (*Run)(int, char**);
};

// clang-format off
constexpr TTestObject TestObjects[] = {
    {"MainForm", RunMainFormTests},
    {"Instance", RunInstanceTests},
    {"ConnectPanel", RunConnectPanelTests},
    {"Notice", RunNoticeTests},
    {"CloseAndTray", RunCloseAndTrayTests},
    {"TransferView", RunTransferViewTests},
    {"Language", RunLanguageTests},
};
// clang-format on

}  // namespace

// "ui_tests MainForm fn" runs only that function of one test object (ctest has one entry per
// function); without an object name every object runs in full.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kobix::ui::TKobixApplication application(argc, argv);
  if (argc > 1)
    for (const TTestObject& object : TestObjects) {
      if (std::strcmp(argv[1], object.Name) != 0) continue;
      std::vector<char*> rest{argv[0]};
      for (int i = 2; i < argc; ++i) rest.push_back(argv[i]);
      const int count = static_cast<int>(rest.size());
      rest.push_back(nullptr);
      return object.Run(count, rest.data()) == 0 ? 0 : 1;
    }
  int failures = 0;
  for (const TTestObject& object : TestObjects) failures += object.Run(argc, argv);
  return failures == 0 ? 0 : 1;
}
