/*
 * Turns the daemon's command line into a TDaemonOptions and lays it over the stored settings. One
 * table of rows feeds both getopt tables, which are built once, and the dispatch in
 * ParseDaemonOptions. Each row holds a long name, an optional letter, whether the option takes a
 * value, and a setter. Setters parse and check their value and throw std::invalid_argument, and
 * getopt's own failures get texts shaped like getopt's messages. ApplyDaemonOptions copies only
 * the options that were given, so the settings file supplies the rest.
 */
#include "app/serverd/Options.h"

#include "settings/FolderEntry.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <tuple>

namespace kobix::app {

namespace {

int ParseNumber(const std::string& AOption, const std::string& AText, int AMax) {
  // from_chars accepts only digits with an optional leading '-', so "+5", " 5" and "5x" fail, the
  // last because end stops before "x". "-3" parses but fails value < 0, "70000" with AMax 65535
  // fails the range test, and a number too large for int fails as an error.
  int value = -1;
  const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
  if (AText.empty() || error != std::errc() || end != AText.data() + AText.size() || value < 0 || value > AMax)
    throw std::invalid_argument(AOption + " needs a number from 0 to " + std::to_string(AMax) + ", not \"" + AText +
                                "\"");
  return value;
}

// "LO-HI": two ports, the first not above the second.
std::pair<int, int> ParsePortRange(const std::string& AOption, const std::string& AText) {
  // The text is split at the first '-'. "1000-2000" gives 1000 and 2000, "-5" has an empty low
  // part and fails, and in "1-2-3" the high part "2-3" is not a whole number.
  const size_t dash = AText.find('-');
  // fail always throws; the pair return type only lets each caller write return fail().
  const auto fail = [&]() -> std::pair<int, int> {
    throw std::invalid_argument(AOption + " needs LO-HI, two ports from 1 to 65535 with LO not above HI, not \"" +
                                AText + "\"");
  };
  if (dash == std::string::npos) return fail();
  int low = 0, high = 0;
  try {
    low = ParseNumber(AOption, AText.substr(0, dash), 65535);
    high = ParseNumber(AOption, AText.substr(dash + 1), 65535);
  } catch (const std::invalid_argument&) {
    // ParseNumber's text is replaced by the range-wide one, so every failure of this option reads
    // alike.
    return fail();
  }
  // Port 0 passes ParseNumber's 0 to 65535 but not here, because a range starts at 1. "2000-1000"
  // fails on order, while "5-5" passes as a single port.
  if (low < 1 || low > high) return fail();
  return {low, high};
}

// The upper bound for each of the timeout options, in seconds, and also for --ban-minutes.
constexpr int MaxSeconds = 1000000;

// --tls: off, explicit or require, as the settings file's TlsMode 0, 1 or 2.
int ParseTlsMode(const std::string& AText) {
  // Matching is exact and case-sensitive, so "Off" is refused.
  if (AText == "off") return 0;
  if (AText == "explicit") return 1;
  if (AText == "require") return 2;
  throw std::invalid_argument("--tls needs off, explicit or require, not \"" + AText + "\"");
}

// Why kobix-serverd refuses a folder entry; empty when it does not.
std::string FolderEntryFault(const service::TFTPDirectoryAlias& AFolder) {
  switch (settings::CheckFolderEntry(AFolder.Alias, AFolder.Path)) {
    case settings::TFolderEntryFault::None: return {};
    case settings::TFolderEntryFault::NoAlias: return "the alias is empty";
    case settings::TFolderEntryFault::BadAliasCharacter: return "an alias may not contain any of \\ / : * ? \" < > |";
    case settings::TFolderEntryFault::NoPath: return "the path is empty";
    case settings::TFolderEntryFault::BarInPath: return "a path may not contain |";
    case settings::TFolderEntryFault::LongPath:
      return "the path " + AFolder.Path + " is longer than " + std::to_string(settings::MaxFolderPathCharacters) +
             " characters";
  }
  // Reached only for a value that none of the cases names.
  return {};
}

// "ALIAS=PATH", split at the first "=", checked with the add-folder dialog's rules; a relative
// path is taken from the current folder, so that it is served, and saved, as the folder meant.
service::TFTPDirectoryAlias ParseFolder(const std::string& AText) {
  // The text is split at the first '=': "a=b=c" gives alias "a" and path "b=c", and "=x" gives an
  // empty alias, which the check refuses.
  const size_t equals = AText.find('=');
  if (equals == std::string::npos) throw std::invalid_argument("--folder needs ALIAS=PATH, not \"" + AText + "\"");
  service::TFTPDirectoryAlias folder{AText.substr(0, equals), AText.substr(equals + 1)};
  std::string fault = FolderEntryFault(folder);
  // The path is checked once as typed, so an empty path is refused before absolute() could turn it
  // into the current folder. It is checked again in its absolute form, which may now pass the
  // length limit.
  if (fault.empty() && !std::filesystem::path(folder.Path).is_absolute()) {
    std::filesystem::path absolute = std::filesystem::absolute(folder.Path).lexically_normal();
    // "sub/" normalizes to "/cwd/sub/" with an empty filename, and parent_path() gives "/cwd/sub".
    // A result of "/" has no relative path and stays as it is.
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();  // "sub/" as "sub"
    folder.Path = absolute.string();
    fault = FolderEntryFault(folder);
  }
  if (!fault.empty()) throw std::invalid_argument("--folder \"" + AText + "\": " + fault);
  return folder;
}

// The option kinds of the table below. Each is told the option's long name for its error text.
using TApply = void (*)(TDaemonOptions&, const std::string& AName, const std::string& AValue);

// A member pointer as a template argument makes each row's setter a distinct plain function that
// fits TApply, with nothing to capture.
template <auto Field, bool Value>
void SetFlag(TDaemonOptions& AOptions, const std::string&, const std::string&) {
  // For a pair such as --read-only and --read-write, both rows set the same field, so whichever
  // comes later on the command line wins.
  AOptions.*Field = Value;
}

template <auto Field>
void SetText(TDaemonOptions& AOptions, const std::string&, const std::string& AValue) {
  AOptions.*Field = AValue;
}

template <auto Field, int Max>
void SetNumber(TDaemonOptions& AOptions, const std::string& AName, const std::string& AValue) {
  // Row names carry no dashes, so "--" is added for the error text, for example "--port needs a
  // number from 0 to 65535".
  AOptions.*Field = ParseNumber("--" + AName, AValue, Max);
}

void SetPasvPorts(TDaemonOptions& AOptions, const std::string& AName, const std::string& AValue) {
  AOptions.PasvPorts = ParsePortRange("--" + AName, AValue);
}

// --user-limit-reply: the two codes the reply to a connection past the user limit may carry.
void SetUserLimitReply(TDaemonOptions& AOptions, const std::string& AName, const std::string& AValue) {
  // Only these exact texts are taken: "0421" or " 421" fails.
  if (AValue != "421" && AValue != "300")
    throw std::invalid_argument("--" + AName + " needs 421 or 300, not \"" + AValue + "\"");
  AOptions.UserLimitReply = AValue == "300" ? 300 : 421;
}

void SetTlsMode(TDaemonOptions& AOptions, const std::string&, const std::string& AValue) {
  AOptions.TlsMode = ParseTlsMode(AValue);
}

// --transfer-log: a relative name is taken from the current folder, so that a saved setting names
// the file meant; an empty one turns the log off.
void SetTransferLog(TDaemonOptions& AOptions, const std::string&, const std::string& AValue) {
  // An empty value is tested first and kept empty rather than made absolute. A relative name such
  // as "x.log" becomes the current folder joined with it.
  AOptions.TransferLog = AValue.empty() ? AValue : std::filesystem::absolute(AValue).lexically_normal().string();
}

void AddFolder(TDaemonOptions& AOptions, const std::string&, const std::string& AValue) {
  // Each --folder appends, so the list keeps command-line order. ApplyDaemonOptions then replaces
  // the stored list with all of it.
  AOptions.Folders.push_back(ParseFolder(AValue));
}

// One row per option: its long name, its short letter (0: none), whether it takes a value, and
// what it sets. The getopt tables are made from these rows.
struct TOptionRow {
  const char* Name;
  // 0 marks a long-only option, which then gets a number from LongOnlyBase instead.
  char Letter;
  // This decides both the ':' after the letter in the short string and required_argument in the
  // long table.
  bool TakesValue;
  TApply Apply;
};

using O = TDaemonOptions;

// A long-only row's getopt value is LongOnlyBase plus its index in this array. Both getopt tables
// and RowOf derive from the array, so adding or moving a row keeps them consistent.
constexpr TOptionRow OptionRows[] = {
    {"help", 'h', false, SetFlag<&O::Help, true>},
    {"version", 'V', false, SetFlag<&O::Version, true>},
    {"port", 'p', true, SetNumber<&O::Port, 65535>},
    {"quiet", 'q', false, SetFlag<&O::Quiet, true>},
    {"qr", 0, false, SetFlag<&O::Qr, true>},
    {"max-users", 0, true, SetNumber<&O::MaxUsers, 1000000>},
    {"folder", 0, true, AddFolder},
    {"anonymous", 0, false, SetFlag<&O::AllowAnonymous, true>},
    {"no-anonymous", 0, false, SetFlag<&O::AllowAnonymous, false>},
    {"read-only", 0, false, SetFlag<&O::ReadOnly, true>},
    {"read-write", 0, false, SetFlag<&O::ReadOnly, false>},
    {"user", 0, true, SetText<&O::UserName>},
    {"password-env", 0, true, SetText<&O::PasswordVariable>},
    {"greeting", 0, true, SetText<&O::Greeting>},
    {"show-hidden", 0, false, SetFlag<&O::ShowHidden, true>},
    {"hide-hidden", 0, false, SetFlag<&O::ShowHidden, false>},
    {"show-system", 0, false, SetFlag<&O::ShowSystem, true>},
    {"hide-system", 0, false, SetFlag<&O::ShowSystem, false>},
    {"save", 0, false, SetFlag<&O::Save, true>},
    {"pasv-ports", 0, true, SetPasvPorts},
    {"pasv-address", 0, true, SetText<&O::PasvAddress>},
    {"ipv6", 0, false, SetFlag<&O::IPv6, true>},
    {"idle-timeout", 0, true, SetNumber<&O::IdleTimeout, MaxSeconds>},
    {"login-timeout", 0, true, SetNumber<&O::LoginTimeout, MaxSeconds>},
    {"stall-timeout", 0, true, SetNumber<&O::StallTimeout, MaxSeconds>},
    {"max-per-address", 0, true, SetNumber<&O::MaxPerAddress, 1000000>},
    {"ban-after", 0, true, SetNumber<&O::BanAfter, 1000000>},
    {"ban-minutes", 0, true, SetNumber<&O::BanMinutes, MaxSeconds>},
    {"shared-reads", 0, false, SetFlag<&O::SharedReads, true>},
    {"exclusive-reads", 0, false, SetFlag<&O::SharedReads, false>},
    {"listen-backlog", 0, true, SetNumber<&O::ListenBacklog, 1000000>},
    {"user-limit-reply", 0, true, SetUserLimitReply},
    {"recursive-delete", 0, false, SetFlag<&O::RecursiveDelete, true>},
    {"outside-link-details", 0, false, SetFlag<&O::OutsideLinkDetails, true>},
    {"tls", 0, true, SetTlsMode},
    {"tls-cert", 0, true, SetText<&O::TlsCertFile>},
    {"tls-key", 0, true, SetText<&O::TlsKeyFile>},
    {"tls-clear-anonymous", 0, false, SetFlag<&O::TlsClearAnonymous, true>},
    {"tls-allow-fresh-data-sessions", 0, false, SetFlag<&O::TlsAllowFreshDataSessions, true>},
    {"tls-strict-data-sessions", 0, false, SetFlag<&O::TlsStrictDataSessions, true>},
    {"announce", 0, false, SetFlag<&O::Announce, true>},
    {"no-announce", 0, false, SetFlag<&O::Announce, false>},
    {"print-transfers", 0, false, SetFlag<&O::PrintTransfers, true>},
    {"no-print-transfers", 0, false, SetFlag<&O::PrintTransfers, false>},
    {"transfer-log", 0, true, SetTransferLog},
};

constexpr int RowCount = static_cast<int>(std::size(OptionRows));

// The value getopt_long returns for a row: its letter, or for a long-only option a number from 256
// on, above every letter.
constexpr int LongOnlyBase = 256;

// --qr is row 4 with no letter, so getopt returns 260 and this gives OptionRows[4]. -p returns 'p'
// and is found by its letter. getopt's failure values '?' and ':' match no row, so nullptr marks a
// failure.
const TOptionRow* RowOf(int AId) {
  if (AId >= LongOnlyBase && AId < LongOnlyBase + RowCount) return &OptionRows[AId - LongOnlyBase];
  for (const TOptionRow& row : OptionRows)
    if (row.Letter != 0 && row.Letter == AId) return &row;
  return nullptr;
}

// getopt's short option string; the leading ':' makes a missing value its own failure.
const char* ShortOptions() {
  // Built on the first call and kept. For the rows as they stand, the text is ":hVp:q".
  static const std::string text = [] {
    std::string letters = ":";
    for (const TOptionRow& row : OptionRows) {
      if (row.Letter == 0) continue;
      letters += row.Letter;
      if (row.TakesValue) letters += ':';
    }
    return letters;
  }();
  return text.c_str();
}

// getopt's long option table, ended by the empty entry it expects.
const option* LongOptions() {
  // Each entry's flag pointer is null, so getopt_long returns the entry's val: the letter, or
  // LongOnlyBase plus the row index. The names point at the rows' string literals, which live for
  // the whole program.
  static const std::vector<option> table = [] {
    std::vector<option> entries;
    for (int i = 0; i < RowCount; ++i) {
      const TOptionRow& row = OptionRows[i];
      entries.push_back({row.Name, row.TakesValue ? required_argument : no_argument, nullptr,
                         row.Letter != 0 ? row.Letter : LongOnlyBase + i});
    }
    // The all-null entry ends the table, and the prefix count below also stops at it.
    entries.push_back({nullptr, 0, nullptr, 0});
    return entries;
  }();
  return table.data();
}

// The option as typed, for the error texts: "--port" of "--port=x", "-p" of "-p".
std::string LongOptionName(const std::string& AArgument) { return AArgument.substr(0, AArgument.find('=')); }

// The long options a prefix (getopt_long accepts unambiguous prefixes) could stand for.
int CountLongOptionsStartingWith(const std::string& AName) {
  int count = 0;
  for (const option* entry = LongOptions(); entry->name; ++entry)
    if (std::string_view(entry->name).starts_with(AName)) ++count;
  return count;
}

// The text getopt itself prints for the failure it reported, without the program name.
std::string UsageError(int AResult, int AFailedOption, const char* AArgument) {
  // A null argument, given when the failed index is past argc, is treated as an empty text.
  const std::string argument = AArgument ? AArgument : "";
  const std::string typed = LongOptionName(argument);
  // Only texts starting with "--" count as long options; "-p" or "-x" goes the short way.
  const bool isLong = typed.rfind("--", 0) == 0;
  // Because the short string starts with ':', getopt returns ':' for a missing value and '?' for
  // every other failure.
  if (AResult == ':') {
    if (isLong) return "option '" + typed + "' requires an argument";
    return std::string("option requires an argument -- '") + static_cast<char>(AFailedOption) + "'";
  }
  // A long failure with a nonzero AFailedOption is taken as a known option given a value it does
  // not take, such as "--qr=x". An unknown or ambiguous one comes with 0.
  if (isLong && AFailedOption != 0) return "option '" + typed + "' doesn't allow an argument";
  // A prefix that starts two or more names is reported as ambiguous: "--no-" starts no-anonymous,
  // no-announce and no-print-transfers.
  if (isLong && CountLongOptionsStartingWith(typed.substr(2)) > 1) return "option '" + typed + "' is ambiguous";
  if (isLong) return "unrecognized option '" + argument + "'";
  // For a short option, AFailedOption is the letter itself: "-x" gives "invalid option -- 'x'".
  return std::string("invalid option -- '") + static_cast<char>(AFailedOption) + "'";
}

}  // namespace

const char* DaemonUsage() {
  // One literal text, so the returned pointer stays valid for the whole run.
  return "Usage: kobix-serverd [options]\n"
         "  -p, --port=N          listen on TCP port N; 0 picks a free port\n"
         "      --max-users=N     at most N simultaneous sessions; 0 = no limit\n"
         "      --folder=ALIAS=PATH\n"
         "                        a virtual folder (split at the first '='); repeatable; given at least\n"
         "                        once, it replaces the stored folder list, in the order given. The alias\n"
         "                        may not be blank or contain \\ / : * ? \" < > |; a relative PATH is taken\n"
         "                        from the current folder\n"
         "      --anonymous | --no-anonymous\n"
         "      --read-only | --read-write\n"
         "      --user=NAME\n"
         "      --password-env=VAR\n"
         "                        the account password is the value of environment variable VAR\n"
         "      --greeting=TEXT   greeting message; real line breaks in TEXT give a multi-line 220\n"
         "      --show-hidden | --hide-hidden\n"
         "      --show-system | --hide-system\n"
         "      --pasv-ports=LO-HI\n"
         "                        passive ports from LO to HI, taken at random\n"
         "      --pasv-address=ADDRESS\n"
         "                        address announced in PASV replies (IPv4 address or host name, looked\n"
         "                        up when a session starts); clients on private networks get the local one\n"
         "      --ipv6            listen on IPv6 as well, on the same port\n"
         "      --idle-timeout=SECONDS\n"
         "                        close sessions without a command that long with 421 (default 600);\n"
         "                        0 = none\n"
         "      --login-timeout=SECONDS\n"
         "                        close connections not logged in by then with 421 (default 60; a TLS\n"
         "                        handshake counts); 0 = none\n"
         "      --stall-timeout=SECONDS\n"
         "                        end a transfer whose data connection moves no byte that long with 426,\n"
         "                        and its session (default 300); 0 = none\n"
         "      --max-per-address=N\n"
         "                        at most N sessions from one client address; 0 = no limit (default)\n"
         "      --ban-after=N     refuse an address for the ban time after N wrong passwords within it\n"
         "                        (default 10); 0 = no ban\n"
         "      --ban-minutes=M   how long a ban lasts (default 10)\n"
         "      --shared-reads | --exclusive-reads\n"
         "                        downloads of one file may run at the same time (default), or only\n"
         "                        one at a time\n"
         "      --user-limit-reply=421|300\n"
         "                        the reply code to a connection past --max-users (default 421)\n"
         "      --recursive-delete\n"
         "                        DELE of a folder and RMD of a folder that is not empty delete it with\n"
         "                        everything in it (by default both are refused with 550)\n"
         "      --outside-link-details\n"
         "                        list links that lead outside the shared folders with their target's\n"
         "                        size and date (by default with the link's own)\n"
         "      --listen-backlog=N\n"
         "                        connections waiting to be accepted; 0 = the system's maximum (default)\n"
         "      --tls=off|explicit|require\n"
         "                        FTPS (explicit TLS): off (default), on the client's AUTH TLS, or\n"
         "                        required before login and on every data connection\n"
         "      --tls-cert=FILE --tls-key=FILE\n"
         "                        the certificate and key (PEM); without them a self-signed pair is made\n"
         "                        beside the settings file and kept\n"
         "      --tls-clear-anonymous\n"
         "                        with --tls=require: anonymous sessions may stay in clear text\n"
         "      --tls-allow-fresh-data-sessions\n"
         "                        data connections need not resume the control connection's TLS\n"
         "                        session (for clients that cannot, such as Python's ftplib); by\n"
         "                        default such a data connection is refused with 522\n"
         "      --tls-strict-data-sessions\n"
         "                        a data connection must resume its own control connection's TLS\n"
         "                        session (by default that of any control connection of the same login\n"
         "                        from the same address will do)\n"
         "      --announce | --no-announce\n"
         "                        announce the server on the local network (DNS-SD, _ftp._tcp) through\n"
         "                        the system's Avahi daemon while it runs, so that file managers list it;\n"
         "                        off by default\n"
         "      --print-transfers | --no-print-transfers\n"
         "                        print one line per finished or aborted file transfer (file, bytes,\n"
         "                        seconds, rate), also with --quiet; off by default\n"
         "      --transfer-log=FILE\n"
         "                        append one line per finished or aborted file transfer to FILE in the\n"
         "                        xferlog format of wu-ftpd, vsftpd and ProFTPD; an empty FILE turns it\n"
         "                        off (the default)\n"
         "      --save            write the resulting settings to the settings file before starting\n"
         "                        (without it, options change this run only)\n"
         "  -q, --quiet           do not print activity-log lines\n"
         "      --qr              print the QR code of the first address to connect to, for a phone's\n"
         "                        camera, and print the addresses and the code again when they change\n"
         "  -h, --help            print this help and exit\n"
         "  -V, --version         print the version and exit\n"
         "\n"
         "Settings are read from $XDG_CONFIG_HOME/KOBIXServer/settings.json (~/.config/... by default);\n"
         "options override them. SIGHUP reads that file again (the options still override it; a new\n"
         "port takes effect at the next start); SIGINT or SIGTERM stops the server.\n";
}

TDaemonOptions ParseDaemonOptions(const std::vector<std::string>& AArguments) {
  // getopt_long works on a C argument vector; it may reorder the pointers, never the texts.
  std::vector<std::string> texts{"kobix-serverd"};
  texts.insert(texts.end(), AArguments.begin(), AArguments.end());
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  // The pointers point into texts, which must not grow or go away while getopt runs. data() gives
  // the writable char* getopt's signature wants.
  for (auto& text : texts) argv.push_back(text.data());
  // The C convention of a null argv[argc].
  argv.push_back(nullptr);
  // argc leaves out the closing null pointer.
  const int argc = static_cast<int>(texts.size());

  TDaemonOptions options;
  opterr = 0;  // the messages are ours, thrown with the usage
  optind = 0;  // a fresh scan, also on a second call
  for (;;) {
    // Before the first call optind is 0, yet the scan starts at element 1, so current names the
    // element being read before getopt moves on.
    const int current = optind == 0 ? 1 : optind;
    const int id = getopt_long(argc, argv.data(), ShortOptions(), LongOptions(), nullptr);
    if (id == -1) break;
    // A flag option leaves optarg null, and its setter ignores the empty text it is given.
    const std::string value = optarg ? optarg : "";
    const TOptionRow* row = RowOf(id);
    if (!row) {
      // The failed element is the one the scan stood at, or the one before when getopt moved on.
      const int failed = optind > current ? optind - 1 : current;
      // For ["kobix-serverd", "-x"], current is 1 and getopt moves optind to 2, so failed is 1 and
      // argv[1] is reported.
      throw std::invalid_argument(UsageError(id, optopt, failed < argc ? argv[failed] : nullptr));
    }
    // Rows are applied in command-line order, so a later option overwrites an earlier one that
    // sets the same field.
    row->Apply(options, row->Name, value);
  }
  // By default glibc's getopt_long moves the words that are not options to the end, so optind then
  // points at the first leftover word: "extra" in "-q extra".
  if (optind < argc) throw std::invalid_argument("unexpected argument '" + std::string(argv[optind]) + "'");
  return options;
}

void ApplyDaemonOptions(const TDaemonOptions& AOptions, settings::TPreference& APreference) {
  // Only options that were given replace the stored value, and a given 0 counts: "--port=0"
  // applies port 0.
  if (AOptions.Port) APreference.FPort = *AOptions.Port;
  if (AOptions.MaxUsers) APreference.FMaxUsers = *AOptions.MaxUsers;
  // The list is replaced whole and not merged. With no --folder, the stored list stays.
  if (!AOptions.Folders.empty()) APreference.FDirList = AOptions.Folders;
  if (AOptions.AllowAnonymous) APreference.FAllowAnonymous = *AOptions.AllowAnonymous;
  if (AOptions.ReadOnly) APreference.FReadOnly = *AOptions.ReadOnly;
  if (AOptions.ShowHidden) APreference.FShowHiddenFiles = *AOptions.ShowHidden;
  if (AOptions.ShowSystem) APreference.FShowSystemFiles = *AOptions.ShowSystem;
  if (AOptions.UserName) APreference.FUsername = *AOptions.UserName;
  if (AOptions.Greeting) APreference.FGreetingMessage = *AOptions.Greeting;
  // std::tie assigns both halves of the range at once: (1000, 2000) sets the minimum to 1000 and
  // the maximum to 2000.
  if (AOptions.PasvPorts) std::tie(APreference.FPasvPortMin, APreference.FPasvPortMax) = *AOptions.PasvPorts;
  if (AOptions.PasvAddress) APreference.FPasvAddress = *AOptions.PasvAddress;
  if (AOptions.IPv6) APreference.FIPv6 = *AOptions.IPv6;
  if (AOptions.IdleTimeout) APreference.FIdleTimeout = *AOptions.IdleTimeout;
  if (AOptions.LoginTimeout) APreference.FLoginTimeout = *AOptions.LoginTimeout;
  if (AOptions.StallTimeout) APreference.FStallTimeout = *AOptions.StallTimeout;
  if (AOptions.MaxPerAddress) APreference.FMaxPerAddress = *AOptions.MaxPerAddress;
  if (AOptions.BanAfter) APreference.FBanAfter = *AOptions.BanAfter;
  if (AOptions.BanMinutes) APreference.FBanMinutes = *AOptions.BanMinutes;
  if (AOptions.SharedReads) APreference.FSharedReads = *AOptions.SharedReads;
  if (AOptions.ListenBacklog) APreference.FListenBacklog = *AOptions.ListenBacklog;
  if (AOptions.UserLimitReply) APreference.FUserLimitReply = *AOptions.UserLimitReply;
  if (AOptions.RecursiveDelete) APreference.FRecursiveDelete = *AOptions.RecursiveDelete;
  if (AOptions.OutsideLinkDetails) APreference.FOutsideLinkDetails = *AOptions.OutsideLinkDetails;
  if (AOptions.TlsMode) APreference.FTlsMode = *AOptions.TlsMode;
  if (AOptions.TlsCertFile) APreference.FTlsCertFile = *AOptions.TlsCertFile;
  if (AOptions.TlsKeyFile) APreference.FTlsKeyFile = *AOptions.TlsKeyFile;
  if (AOptions.TlsClearAnonymous) APreference.FTlsClearAnonymous = *AOptions.TlsClearAnonymous;
  if (AOptions.TlsAllowFreshDataSessions) APreference.FTlsAllowFreshDataSessions = *AOptions.TlsAllowFreshDataSessions;
  if (AOptions.TlsStrictDataSessions) APreference.FTlsStrictDataSessions = *AOptions.TlsStrictDataSessions;
  if (AOptions.Announce) APreference.FAnnounce = *AOptions.Announce;
  if (AOptions.PrintTransfers) APreference.FPrintTransfers = *AOptions.PrintTransfers;
  if (AOptions.TransferLog) APreference.FTransferLog = *AOptions.TransferLog;
  // Handled last, after every other field is copied. An unset variable throws
  // std::invalid_argument, which main reports with the usage text and Reload reports as a warning.
  if (AOptions.PasswordVariable) {
    // The variable is read each time this runs, so each reload after SIGHUP reads it again.
    const char* password = std::getenv(AOptions.PasswordVariable->c_str());
    if (!password)
      throw std::invalid_argument("--password-env: environment variable " + *AOptions.PasswordVariable + " is not set");
    APreference.FPassword = password;
    APreference.FPasswordMade = false;  // the account has the password given, not one to be told
  }
}

}  // namespace kobix::app
