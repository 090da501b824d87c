// libFuzzer entry: arbitrary control-connection bytes, cut into lines by the Telnet filter exactly
// as the session reads them, then matched and dispatched on one session. Every line must get
// well-formed replies, and the session must survive anything but QUIT or a closed connection.
//   build/fuzz/bin/dispatch_fuzz tests/fuzz/corpus/dispatch

#include "FuzzSession.h"
#include "ftp/server/TelnetFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace kobix;
  fuzz::TFuzzEngine& engine = fuzz::TFuzzEngine::Instance();
  // The first byte sets the engine's anonymous switch, so both login paths are reachable.
  if (ASize > 0) engine.Server().AllowAnonymousLogin = (AData[0] & 1) != 0;
  platform::TSocket client;
  auto session = engine.NewSession(client);

  ftp::TTelnetFilter filter;
  std::string line, answer;
  bool alive = true;
  for (size_t i = 0; i < ASize && alive; ++i) {
    if (filter.Feed(AData[i], line, answer) != ftp::TTelnetFilter::TResult::LineComplete) continue;
    fuzz::DispatchChecked(*session, client, line, alive);
    line.clear();
  }
  if (alive && !line.empty()) fuzz::DispatchChecked(*session, client, line, alive);
  return 0;
}
