#include "app/serverd/Options.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <tuple>

namespace kobix::app {

namespace {

int ParseNumber(const std::string& AOption, const std::string& AText, int AMax) {
  int value = -1;
  const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
  if (AText.empty() || error != std::errc() || end != AText.data() + AText.size() || value < 0 || value > AMax)
    throw std::invalid_argument(AOption + " needs a number from 0 to " + std::to_string(AMax) + ", not \"" + AText + "\"");
  return value;
}

// "LO-HI": two ports, the first not above the second.
std::pair<int, int> ParsePortRange(const std::string& AOption, const std::string& AText) {
  const size_t dash = AText.find('-');
  const auto fail = [&]() -> std::pair<int, int> {
    throw std::invalid_argument(AOption + " needs LO-HI, two ports from 1 to 65535 with LO not above HI, not \"" + AText + "\"");
  };
  if (dash == std::string::npos) return fail();
  int low = 0, high = 0;
  try {
    low = ParseNumber(AOption, AText.substr(0, dash), 65535);
    high = ParseNumber(AOption, AText.substr(dash + 1), 65535);
  } catch (const std::invalid_argument&) {
    return fail();
  }
  if (low < 1 || low > high) return fail();
  return {low, high};
}

constexpr int MaxSeconds = 1000000;

}  // namespace

const char* DaemonUsage() {
  return "Usage: kobix-serverd [options]\n"
         "  --port N             listen on TCP port N; 0 picks a free port\n"
         "  --max-users N        at most N simultaneous sessions; 0 = no limit\n"
         "  --folder ALIAS=PATH  a virtual folder (split at the first '='); repeatable; given at least once,\n"
         "                       it replaces the stored folder list, in the order given\n"
         "  --anonymous | --no-anonymous\n"
         "  --read-only | --read-write\n"
         "  --user NAME\n"
         "  --password-env VAR   the account password is the value of environment variable VAR\n"
         "  --greeting TEXT      greeting message; real line breaks in TEXT give a multi-line 220\n"
         "  --show-hidden | --hide-hidden\n"
         "  --show-system | --hide-system\n"
         "  --pasv-ports LO-HI   passive ports from LO to HI, taken at random\n"
         "  --pasv-address ADDRESS\n"
         "                       address announced in PASV replies (IPv4 address or host name, looked up\n"
         "                       when a session starts); clients on private networks get the local one\n"
         "  --ipv6               listen on IPv6 as well, on the same port\n"
         "  --idle-timeout SECONDS   close sessions idle that long with 421; 0 = none (default)\n"
         "  --login-timeout SECONDS  close connections not logged in by then with 421; 0 = none (default)\n"
         "  --max-per-address N  at most N sessions from one client address; 0 = no limit (default)\n"
         "  --ban-after N        refuse an address after N wrong passwords within the ban time; 0 = no ban\n"
         "  --ban-minutes M      how long a ban lasts (default 10)\n"
         "  --shared-reads       downloads of one file may run at the same time\n"
         "  --save               write the resulting settings to the settings store before starting\n"
         "                       (without it, options change this run only)\n"
         "  --quiet              do not print activity-log lines\n"
         "  --help | --version\n";
}

TDaemonOptions ParseDaemonOptions(const std::vector<std::string>& AArguments) {
  TDaemonOptions options;
  for (size_t i = 0; i < AArguments.size(); ++i) {
    const std::string& option = AArguments[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= AArguments.size()) throw std::invalid_argument(option + " needs a value");
      return AArguments[++i];
    };
    if (option == "--port") options.Port = ParseNumber(option, value(), 65535);
    else if (option == "--max-users") options.MaxUsers = ParseNumber(option, value(), 1000000);
    else if (option == "--folder") {
      const std::string& folder = value();
      const size_t equals = folder.find('=');
      if (equals == std::string::npos) throw std::invalid_argument("--folder needs ALIAS=PATH, not \"" + folder + "\"");
      options.Folders.push_back({folder.substr(0, equals), folder.substr(equals + 1)});
    } else if (option == "--anonymous") options.AllowAnonymous = true;
    else if (option == "--no-anonymous") options.AllowAnonymous = false;
    else if (option == "--read-only") options.ReadOnly = true;
    else if (option == "--read-write") options.ReadOnly = false;
    else if (option == "--user") options.UserName = value();
    else if (option == "--password-env") options.PasswordVariable = value();
    else if (option == "--greeting") options.Greeting = value();
    else if (option == "--show-hidden") options.ShowHidden = true;
    else if (option == "--hide-hidden") options.ShowHidden = false;
    else if (option == "--show-system") options.ShowSystem = true;
    else if (option == "--hide-system") options.ShowSystem = false;
    else if (option == "--pasv-ports") options.PasvPorts = ParsePortRange(option, value());
    else if (option == "--pasv-address") options.PasvAddress = value();
    else if (option == "--ipv6") options.IPv6 = true;
    else if (option == "--idle-timeout") options.IdleTimeout = ParseNumber(option, value(), MaxSeconds);
    else if (option == "--login-timeout") options.LoginTimeout = ParseNumber(option, value(), MaxSeconds);
    else if (option == "--max-per-address") options.MaxPerAddress = ParseNumber(option, value(), 1000000);
    else if (option == "--ban-after") options.BanAfter = ParseNumber(option, value(), 1000000);
    else if (option == "--ban-minutes") options.BanMinutes = ParseNumber(option, value(), MaxSeconds);
    else if (option == "--shared-reads") options.SharedReads = true;
    else if (option == "--save") options.Save = true;
    else if (option == "--quiet") options.Quiet = true;
    else if (option == "--help") options.Help = true;
    else if (option == "--version") options.Version = true;
    else throw std::invalid_argument("unknown option \"" + option + "\"");
  }
  return options;
}

void ApplyDaemonOptions(const TDaemonOptions& AOptions, settings::TPreference& APreference) {
  if (AOptions.Port) APreference.FPort = *AOptions.Port;
  if (AOptions.MaxUsers) APreference.FMaxUsers = *AOptions.MaxUsers;
  if (!AOptions.Folders.empty()) APreference.FDirList = AOptions.Folders;
  if (AOptions.AllowAnonymous) APreference.FAllowAnonymous = *AOptions.AllowAnonymous;
  if (AOptions.ReadOnly) APreference.FReadOnly = *AOptions.ReadOnly;
  if (AOptions.ShowHidden) APreference.FShowHiddenFiles = *AOptions.ShowHidden;
  if (AOptions.ShowSystem) APreference.FShowSystemFiles = *AOptions.ShowSystem;
  if (AOptions.UserName) APreference.FUsername = *AOptions.UserName;
  if (AOptions.Greeting) APreference.FGreetingMessage = *AOptions.Greeting;
  if (AOptions.PasvPorts) std::tie(APreference.FPasvPortMin, APreference.FPasvPortMax) = *AOptions.PasvPorts;
  if (AOptions.PasvAddress) APreference.FPasvAddress = *AOptions.PasvAddress;
  if (AOptions.IPv6) APreference.FIPv6 = *AOptions.IPv6;
  if (AOptions.IdleTimeout) APreference.FIdleTimeout = *AOptions.IdleTimeout;
  if (AOptions.LoginTimeout) APreference.FLoginTimeout = *AOptions.LoginTimeout;
  if (AOptions.MaxPerAddress) APreference.FMaxPerAddress = *AOptions.MaxPerAddress;
  if (AOptions.BanAfter) APreference.FBanAfter = *AOptions.BanAfter;
  if (AOptions.BanMinutes) APreference.FBanMinutes = *AOptions.BanMinutes;
  if (AOptions.SharedReads) APreference.FSharedReads = *AOptions.SharedReads;
  if (AOptions.PasswordVariable) {
    const char* password = std::getenv(AOptions.PasswordVariable->c_str());
    if (!password) throw std::invalid_argument("--password-env: environment variable " + *AOptions.PasswordVariable + " is not set");
    APreference.FPassword = password;
  }
}

}  // namespace kobix::app
