#include "ui/Application.h"

int RunMainFormTests(int argc, char** argv);
int RunInstanceTests(int argc, char** argv);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kobix::ui::TKobixApplication application(argc, argv);
  int failures = RunMainFormTests(argc, argv);
  failures += RunInstanceTests(argc, argv);
  return failures == 0 ? 0 : 1;
}
