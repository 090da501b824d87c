// libFuzzer entry: the parameters of PORT, EPRT, EPSV and PASV on one logged-in session. The first
// byte of each input line picks the command, the rest is its parameter. Besides well-formed
// replies: only the codes these commands may give, an accepted PORT or EPRT names the client's own
// address and neither port 0 nor one from 1 to 1024, every refusal marks the data port refused,
// and an accepted passive request leaves a listening channel.
//   build/fuzz/bin/dataport_fuzz tests/fuzz/corpus/dataport

#include "FuzzSession.h"
#include "ftp/data/DataChannel.h"

#include <set>

namespace {

using namespace kobix;

struct TCase {
  const char* Prefix;
  std::set<int> Codes;
};

const TCase Cases[] = {
    {"PORT ", {200, 500, 501, 502, 504}},
    {"EPRT ", {200, 500, 501, 502, 504, 522}},
    {"EPSV ", {200, 229, 501, 522}},
    {"EPSV", {229}},
    {"PASV", {227, 501}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
  fuzz::TFuzzEngine& engine = fuzz::TFuzzEngine::Instance();
  platform::TSocket client;
  auto session = engine.LoggedInSession(client);
  bool alive = true;
  bool epsvAll = false;
  for (const std::string& line : fuzz::SplitInput(input, 16)) {
    if (!alive) break;
    if (line.empty()) continue;
    const TCase& which = Cases[static_cast<unsigned char>(line[0]) % std::size(Cases)];
    // A word without its space takes no parameter.
    const std::string_view prefix = which.Prefix;
    const std::string command = prefix.back() == ' ' ? which.Prefix + line.substr(1) : std::string(prefix);
    const std::vector<int> codes = fuzz::DispatchChecked(*session, client, command, alive);
    if (codes.size() != 1) fuzz::Broken("not exactly one reply", command);
    const int code = codes.front();
    if (!which.Codes.count(code))
      fuzz::Broken("reply code " + std::to_string(code) + " not one this command gives", command);
    const bool active = prefix == "PORT " || prefix == "EPRT ";
    const ftp::TIdDataChannel* channel = session->FDataChannel.get();
    if (active) {
      if (code == 200) {
        if (!channel || channel->FPassive || session->FDataPortDenied)
          fuzz::Broken("accepted data port without an active channel", command);
        if (channel->FRemote.IP != "127.0.0.1")
          fuzz::Broken("accepted data port of another address: " + channel->FRemote.IP, command);
        if (channel->FRemote.Port <= 1024) fuzz::Broken("accepted port 0 or a reserved data port", command);
        if (epsvAll) fuzz::Broken("PORT or EPRT accepted after EPSV ALL", command);
      } else if (code != 501 && code != 500 && !session->FDataPortDenied) {
        fuzz::Broken("refused data port not marked refused", command);
      }
    } else if (code == 227 || code == 229) {
      if (!channel || !channel->FPassive || !channel->FListener || !channel->FListener->Listening())
        fuzz::Broken("passive reply without a listening channel", command);
      if (session->FDataPortDenied) fuzz::Broken("passive channel still marked refused", command);
    } else if (code == 200) {
      epsvAll = true;
    }
    if (epsvAll != session->FEPSVAll) fuzz::Broken("EPSV ALL state differs", command);
  }
  return 0;
}
