#include "settings/PreferenceUnit.h"

#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "settings/PasswordProtection.h"

#include <cstdint>

namespace kobix::settings {

namespace {

// What a first start gets for each value that is missing or of the wrong type.
constexpr const char* DefaultGreetingMessage = "Welcome to KOBIX server.";
constexpr bool DefaultAllowAnonymous = false;
constexpr bool DefaultReadOnly = true;
constexpr const char* DefaultUsername = "trelvox";
// The password every copy of the program once started with. A first start now makes its own; a
// stored copy of this one is still recognised, to warn about it.
constexpr const char* PublishedPassword = "vorpalgrind";
constexpr int DefaultPort = 21;
constexpr int DefaultMaxUsers = 3;
constexpr bool DefaultShowHiddenFiles = false;
constexpr bool DefaultShowSystemFiles = false;
// The limits that keep one stranger from shutting the owner out: a connection must log in within a
// minute and a session may sit ten minutes without a command; a transfer that moves nothing for
// five minutes ends with its session; ten wrong passwords within ten minutes ban the address for
// ten minutes. 0 switches each off.
constexpr int DefaultLoginTimeout = 60;
constexpr int DefaultIdleTimeout = 600;
constexpr int DefaultStallTimeout = 300;
constexpr int DefaultBanAfter = 10;
constexpr int DefaultBanMinutes = 10;
constexpr bool DefaultSharedReads = true;
constexpr int DefaultUserLimitReply = 421;
constexpr const char* DefaultLanguage = "ko";  // the window speaks Korean unless the user chooses

// A made password: letters and digits that cannot be mistaken for one another when read off a
// screen (no 0/O, 1/l/I), 14 of them, about 80 bits.
constexpr char PasswordAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr size_t MadePasswordLength = 14;

constexpr const char* FoldersKey = "Folders";
constexpr size_t MaxFolderPath = 260;

// The length in bytes of the UTF-8 sequence at AAt; 1 for a byte that starts no whole sequence.
size_t SequenceLength(const std::string& AText, size_t AAt) {
  const auto lead = static_cast<unsigned char>(AText[AAt]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  if (AAt + length > AText.size()) return 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(AText[AAt + i]) & 0xC0) != 0x80) return 1;
  return length;
}

// AText cut after AMax characters; UTF-8 sequences are never split, and each byte of malformed
// text counts as a character of its own, so the bound holds for any text.
std::string CutCharacters(const std::string& AText, size_t AMax) {
  size_t characters = 0;
  for (size_t i = 0; i < AText.size(); i += SequenceLength(AText, i))
    if (characters++ == AMax) return AText.substr(0, i);
  return AText;
}

std::string MakePassword() {
  constexpr size_t letters = sizeof PasswordAlphabet - 1;
  // Bytes at or above the largest multiple of the alphabet's size are drawn again, so that every
  // character is equally likely.
  constexpr unsigned limit = 256 / letters * letters;
  std::string password;
  while (password.size() < MadePasswordLength) {
    unsigned char bytes[32];
    platform::FillRandom(bytes, sizeof bytes);
    for (const unsigned char byte : bytes)
      if (byte < limit && password.size() < MadePasswordLength) password += PasswordAlphabet[byte % letters];
  }
  return password;
}

}  // namespace

bool TPreference::ReadBoolDef(const platform::TSettingsStore& AKey, const std::string& AName, bool ADefault) {
  int32_t value = 0;
  return AKey.ReadInteger(AName, value) ? value != 0 : ADefault;
}

int TPreference::ReadIntegerDef(const platform::TSettingsStore& AKey, const std::string& AName, int ADefault) {
  int32_t value = 0;
  return AKey.ReadInteger(AName, value) ? value : ADefault;
}

std::string TPreference::ReadStringDef(const platform::TSettingsStore& AKey, const std::string& AName,
                                       const std::string& ADefault) {
  std::string value;
  return AKey.ReadString(AName, value) ? value : ADefault;
}

void TPreference::LoadFromRegistry(const std::string& ARootPath) {
  platform::TSettingsStore store;
  if (!store.OpenKey(ARootPath, true)) return;
  FGreetingMessage = ReadStringDef(store, "GreetingMessage", DefaultGreetingMessage);
  FAllowAnonymous = ReadBoolDef(store, "AllowAnonymous", DefaultAllowAnonymous);
  FReadOnly = ReadBoolDef(store, "ReadOnly", DefaultReadOnly);
  FUsername = ReadStringDef(store, "Username", DefaultUsername);
  std::string stored;
  FPasswordMade = !store.ReadString("Password", stored);
  if (FPasswordMade) {
    // Written at once: every later start, of either program, keeps the password shown now.
    FPassword = MakePassword();
    store.WriteString("Password", EncryptPassword(FPassword));
  } else {
    FPassword = DecryptPassword(stored);
  }
  FPort = ReadIntegerDef(store, "Port", DefaultPort);
  FMaxUsers = ReadIntegerDef(store, "MaxUsers", DefaultMaxUsers);
  FShowHiddenFiles = ReadBoolDef(store, "ShowHiddenFiles", DefaultShowHiddenFiles);
  FShowSystemFiles = ReadBoolDef(store, "ShowSystemFiles", DefaultShowSystemFiles);
  FIPAddress = ReadStringDef(store, "IPAddress", "");
  FPasvPortMin = ReadIntegerDef(store, "PasvPortMin", 0);
  FPasvPortMax = ReadIntegerDef(store, "PasvPortMax", 0);
  FPasvAddress = ReadStringDef(store, "PasvAddress", "");
  FPasvLocalForLAN = ReadBoolDef(store, "PasvLocalForLAN", true);
  FIPv6 = ReadBoolDef(store, "IPv6", false);
  FIdleTimeout = ReadIntegerDef(store, "IdleTimeout", DefaultIdleTimeout);
  FLoginTimeout = ReadIntegerDef(store, "LoginTimeout", DefaultLoginTimeout);
  FStallTimeout = ReadIntegerDef(store, "StallTimeout", DefaultStallTimeout);
  FMaxPerAddress = ReadIntegerDef(store, "MaxPerAddress", 0);
  FBanAfter = ReadIntegerDef(store, "BanAfter", DefaultBanAfter);
  FBanMinutes = ReadIntegerDef(store, "BanMinutes", DefaultBanMinutes);
  FSharedReads = ReadBoolDef(store, "SharedReads", DefaultSharedReads);
  FListenBacklog = ReadIntegerDef(store, "ListenBacklog", 0);
  FUserLimitReply = ReadIntegerDef(store, "UserLimitReply", DefaultUserLimitReply);
  FRecursiveDelete = ReadBoolDef(store, "RecursiveDelete", false);
  FOutsideLinkDetails = ReadBoolDef(store, "OutsideLinkDetails", false);
  FTrayIcon = ReadBoolDef(store, "TrayIcon", false);
  FAskBeforeClosing = ReadBoolDef(store, "AskBeforeClosing", true);
  FRememberWindow = ReadBoolDef(store, "RememberWindow", true);
  FWindowGeometry = ReadStringDef(store, "WindowGeometry", "");
  FAnnounce = ReadBoolDef(store, "Announce", false);
  FTlsMode = ReadIntegerDef(store, "TlsMode", 0);
  if (FTlsMode < 0 || FTlsMode > 2) FTlsMode = 0;  // an unknown mode is no TLS, never a weaker one
  FTlsCertFile = ReadStringDef(store, "TlsCertFile", "");
  FTlsKeyFile = ReadStringDef(store, "TlsKeyFile", "");
  FTlsClearAnonymous = ReadBoolDef(store, "TlsClearAnonymous", false);
  FTlsAllowFreshDataSessions = ReadBoolDef(store, "TlsAllowFreshDataSessions", false);
  FTlsStrictDataSessions = ReadBoolDef(store, "TlsStrictDataSessions", false);
  FShowConnectPanel = ReadBoolDef(store, "ShowConnectPanel", false);
  FShowTransfers = ReadBoolDef(store, "ShowTransfers", false);
  FPrintTransfers = ReadBoolDef(store, "PrintTransfers", false);
  FTransferLog = ReadStringDef(store, "TransferLog", "");
  FLanguage = ReadStringDef(store, "Language", DefaultLanguage);

  FDirList.clear();
  if (store.OpenSubKey(FoldersKey, false)) {
    // The names are not interpreted: every text value is one folder, in store order.
    for (const std::string& name : store.GetValueNames()) {
      std::string folder;
      if (store.ReadString(name, folder)) AddFolder(folder);
    }
  }
  if (FDirList.empty()) AddDefaultFolder();
}

bool TPreference::SaveToRegistry(const std::string& ARootPath) const {
  platform::TSettingsStore store;
  if (!store.OpenKey(ARootPath, true)) return false;
  store.WriteString("GreetingMessage", FGreetingMessage);
  store.WriteInteger("AllowAnonymous", FAllowAnonymous ? 1 : 0);
  store.WriteInteger("ReadOnly", FReadOnly ? 1 : 0);
  store.WriteString("Username", FUsername);
  store.WriteString("Password", EncryptPassword(FPassword));
  store.WriteInteger("Port", FPort);
  store.WriteInteger("MaxUsers", FMaxUsers);
  store.WriteInteger("ShowHiddenFiles", FShowHiddenFiles ? 1 : 0);
  store.WriteInteger("ShowSystemFiles", FShowSystemFiles ? 1 : 0);
  store.WriteInteger("PasvPortMin", FPasvPortMin);
  store.WriteInteger("PasvPortMax", FPasvPortMax);
  store.WriteString("PasvAddress", FPasvAddress);
  store.WriteInteger("PasvLocalForLAN", FPasvLocalForLAN ? 1 : 0);
  store.WriteInteger("IPv6", FIPv6 ? 1 : 0);
  store.WriteInteger("IdleTimeout", FIdleTimeout);
  store.WriteInteger("LoginTimeout", FLoginTimeout);
  store.WriteInteger("StallTimeout", FStallTimeout);
  store.WriteInteger("MaxPerAddress", FMaxPerAddress);
  store.WriteInteger("BanAfter", FBanAfter);
  store.WriteInteger("BanMinutes", FBanMinutes);
  store.WriteInteger("SharedReads", FSharedReads ? 1 : 0);
  store.WriteInteger("ListenBacklog", FListenBacklog);
  store.WriteInteger("UserLimitReply", FUserLimitReply);
  store.WriteInteger("RecursiveDelete", FRecursiveDelete ? 1 : 0);
  store.WriteInteger("OutsideLinkDetails", FOutsideLinkDetails ? 1 : 0);
  store.WriteInteger("TrayIcon", FTrayIcon ? 1 : 0);
  store.WriteInteger("AskBeforeClosing", FAskBeforeClosing ? 1 : 0);
  store.WriteInteger("RememberWindow", FRememberWindow ? 1 : 0);
  store.WriteString("WindowGeometry", FWindowGeometry);
  store.WriteInteger("Announce", FAnnounce ? 1 : 0);
  store.WriteInteger("TlsMode", FTlsMode);
  store.WriteString("TlsCertFile", FTlsCertFile);
  store.WriteString("TlsKeyFile", FTlsKeyFile);
  store.WriteInteger("TlsClearAnonymous", FTlsClearAnonymous ? 1 : 0);
  store.WriteInteger("TlsAllowFreshDataSessions", FTlsAllowFreshDataSessions ? 1 : 0);
  store.WriteInteger("TlsStrictDataSessions", FTlsStrictDataSessions ? 1 : 0);
  store.WriteInteger("ShowConnectPanel", FShowConnectPanel ? 1 : 0);
  store.WriteInteger("ShowTransfers", FShowTransfers ? 1 : 0);
  store.WriteInteger("PrintTransfers", FPrintTransfers ? 1 : 0);
  store.WriteString("TransferLog", FTransferLog);
  store.WriteString("Language", FLanguage);
  // IPAddress is not written: the address chosen in the dialog lasts until the program exits, and
  // one already stored stays as it is.
  store.DeleteKey(FoldersKey);
  if (!store.OpenSubKey(FoldersKey, true)) return false;
  for (size_t i = 0; i < FDirList.size(); ++i)
    store.WriteString("Dir" + std::to_string(i + 1), FDirList[i].Alias + "|" + FDirList[i].Path);
  return store.Flush();
}

service::TNetworkOptions TPreference::NetworkOptions() const {
  service::TNetworkOptions options;
  const auto port = [](int AValue) {
    return AValue >= 1 && AValue <= 65535 ? static_cast<uint16_t>(AValue) : uint16_t{0};
  };
  // A range is used only when both ends are ports and in order.
  if (port(FPasvPortMin) != 0 && port(FPasvPortMax) != 0 && FPasvPortMin <= FPasvPortMax) {
    options.PassivePortMin = port(FPasvPortMin);
    options.PassivePortMax = port(FPasvPortMax);
  }
  options.PassiveAddress = FPasvAddress;
  options.PassiveLocalForLAN = FPasvLocalForLAN;
  options.IPv6 = FIPv6;
  const auto positive = [](int AValue) { return AValue > 0 ? AValue : 0; };
  options.IdleTimeout = positive(FIdleTimeout);
  options.LoginTimeout = positive(FLoginTimeout);
  options.StallTimeout = positive(FStallTimeout);
  options.MaxPerAddress = positive(FMaxPerAddress);
  options.BanAfter = positive(FBanAfter);
  options.BanMinutes = options.BanAfter > 0 ? positive(FBanMinutes) : 0;
  options.SharedReads = FSharedReads;
  options.ListenBacklog = positive(FListenBacklog);
  options.UserLimitReplyCode = FUserLimitReply == 300 ? 300 : 421;
  return options;
}

bool TPreference::HasBuiltInPassword() const { return FPassword == PublishedPassword; }

void TPreference::AddFolder(const std::string& AValue) {
  const size_t bar = AValue.rfind('|');
  if (bar == std::string::npos) return;
  FDirList.push_back({AValue.substr(0, bar), CutCharacters(AValue.substr(bar + 1), MaxFolderPath)});
}

void TPreference::AddDefaultFolder() {
  std::string home = platform::DocumentsFolder();
  if (home.empty() || home.back() != '/') home += '/';
  home += "KOBIXServer";
  platform::ForceDirectories(home);  // a failure is ignored: the folder is still served
  FDirList.push_back({"Home", home});
}

}  // namespace kobix::settings
