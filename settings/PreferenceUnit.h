#pragma once

#include "ftp/server/DirectoryAlias.h"
#include "ftp/server/NetworkOptions.h"

#include <string>
#include <vector>

namespace kobix::platform {
class TSettingsStore;
}

namespace kobix::settings {

/// The key of this program's settings in the per-user settings store.
constexpr const char* SettingsRootPath = "Software\\Brantix\\KOBIXServer";

/// Every user setting of the server, and its moves to and from the settings store. A new instance
/// has empty texts, false switches, zero numbers and no folders: the defaults come only from
/// loading. The password is plain here and encrypted only in the store.
class TPreference {
 public:
  std::string FGreetingMessage;
  bool FAllowAnonymous = false;
  bool FReadOnly = false;
  std::string FUsername;
  std::string FPassword;
  int FPort = 0;
  int FMaxUsers = 0;
  std::vector<service::TFTPDirectoryAlias> FDirList;
  bool FShowHiddenFiles = false;
  bool FShowSystemFiles = false;
  /// Explicit TLS: 0 off, 1 on the client's request, 2 required. The certificate and key files
  /// (PEM); empty: a self-signed pair kept beside the settings file.
  int FTlsMode = 0;
  std::string FTlsCertFile;
  std::string FTlsKeyFile;
  /// With TLS required, anonymous sessions may stay in clear text.
  bool FTlsClearAnonymous = false;
  /// Data connections may start their own TLS session instead of resuming the control connection's.
  bool FTlsAllowFreshDataSessions = false;
  /// A data connection must resume its own control connection's TLS session; off, the session of
  /// any control connection of the same login from the same address will do.
  bool FTlsStrictDataSessions = false;
  std::string FIPAddress;  // chosen in the preferences dialog; loaded but never saved
  // The advanced settings (see service::TNetworkOptions); a first start gets the time-outs, the ban
  // and shared reads on.
  int FPasvPortMin = 0;
  int FPasvPortMax = 0;
  std::string FPasvAddress;
  bool FPasvLocalForLAN = true;
  bool FIPv6 = false;
  int FIdleTimeout = 0;
  int FLoginTimeout = 0;
  int FStallTimeout = 0;
  int FMaxPerAddress = 0;
  int FBanAfter = 0;
  int FBanMinutes = 0;
  bool FSharedReads = false;
  int FListenBacklog = 0;
  int FUserLimitReply = 0;
  /// DELE also deletes a folder with everything in it, and RMD a folder that is not empty.
  bool FRecursiveDelete = false;
  /// Links that lead outside the shared folders are listed with their target's size and date.
  bool FOutsideLinkDetails = false;
  /// The main window keeps an icon in the desktop's tray, and closing the window while the server
  /// runs hides it there (off unless the user switches it on).
  bool FTrayIcon = false;
  /// Closing the main window while clients are connected asks before the server stops; a first
  /// start gets it on.
  bool FAskBeforeClosing = false;
  /// The main window starts with the size and position it had when it was last closed (kept in
  /// FWindowGeometry, Qt's own encoding of it in base64); a first start gets it on.
  bool FRememberWindow = false;
  std::string FWindowGeometry;
  /// The server is announced on the local network (DNS-SD, through the system's Avahi daemon)
  /// while it runs.
  bool FAnnounce = false;
  /// The main window shows the connect panel (the addresses to type or scan, their QR code and the
  /// account); off unless the user switches it on in the View menu.
  bool FShowConnectPanel = false;
  /// The main window shows the transfers in progress (user, file, progress, rate), the total rate
  /// and a graph of the last minute; off unless the user switches it on in the View menu.
  bool FShowTransfers = false;
  /// kobix-serverd prints one line per finished or aborted transfer.
  bool FPrintTransfers = false;
  /// The file that gets one xferlog line per finished or aborted transfer; empty: none.
  std::string FTransferLog;
  /// The window's language: "ko" (Korean, the default), "en" (English) or "auto" (Korean in a
  /// Korean locale, English elsewhere). The window's --lang overrides it for one run.
  std::string FLanguage;

  /// The advanced settings as the server takes them; values out of their range count as off.
  service::TNetworkOptions NetworkOptions() const;

  /// Reads every setting from the key ARootPath of the user's store, each missing or wrongly typed
  /// value taking its default; with no usable folder, adds the folder "Home" (Documents/KOBIXServer,
  /// created on the spot). A key that cannot be opened leaves every field as it is.
  void LoadFromRegistry(const std::string& ARootPath);

  /// Writes every setting but FIPAddress to the key ARootPath, the folders replacing the stored
  /// ones. False when the store could not be written (it is then unchanged).
  bool SaveToRegistry(const std::string& ARootPath) const;

  /// Appends the folder given as "alias|path", split at the last "|"; the path is cut at 260
  /// characters. A text without "|" adds nothing.
  void AddFolder(const std::string& AValue);

  /// True while the account's password is still the one every copy of the program started with
  /// before first starts made a password of their own, which anyone who has the program can read.
  bool HasBuiltInPassword() const;

  /// Set by LoadFromRegistry when the store held no password and a new random one was made (and
  /// written to the store, so that every later start keeps it): the user must be told it.
  bool FPasswordMade = false;

 private:
  static bool ReadBoolDef(const platform::TSettingsStore& AKey, const std::string& AName, bool ADefault);
  static int ReadIntegerDef(const platform::TSettingsStore& AKey, const std::string& AName, int ADefault);
  static std::string ReadStringDef(const platform::TSettingsStore& AKey, const std::string& AName,
                                   const std::string& ADefault);
  void AddDefaultFolder();
};

}  // namespace kobix::settings
