/*
 * Keeps every reply text of the engine as a compile-time string view, grouped by the part of the
 * protocol that sends it. A pattern with a placeholder becomes finished text through Format, which
 * fills one placeholder per call. A pattern without one comes back from Format unchanged. EchoText
 * prepares text the client chose before it is placed inside a reply line.
 */
#pragma once

#include <string>
#include <string_view>

namespace kobix::ftp {

// The engine's reply texts, named in one place. "%s" and "%d" are filled with Format.

// Shared by many commands
inline constexpr std::string_view RSFTPUserNotLoggedIn = "Not logged in.";
// No placeholder: Format returns this text unchanged.
inline constexpr std::string_view RSFTPAccessDenied = "Access denied.";
inline constexpr std::string_view RSFTPFileActionNotTaken = "Requested file action not taken.";
// The placeholder sits inside double quotes. Format inserts the value as given, so client text
// keeps any CR or LF unless it went through EchoText first.
inline constexpr std::string_view RSFTPCmdNotImplemented = "\"%s\" Command not implemented.";
// The value is appended after "arguments" with nothing after it: Format(RSFTPInvalidNumberArgs,
// "PORT") gives "Invalid number of arguments PORT".
inline constexpr std::string_view RSFTPInvalidNumberArgs = "Invalid number of arguments %s";
inline constexpr std::string_view RSFTPParamError = "Error in parameters to %s";
inline constexpr std::string_view RSFTPLocalError = "Requested action aborted: local error in processing.";
// The value leads the sentence: Format(RSFTPCmdSuccessful, "CWD") gives "CWD Command successful."
inline constexpr std::string_view RSFTPCmdSuccessful = "%s Command successful.";
inline constexpr std::string_view RSFTPFileActionCompleted = "Requested file action okay, completed.";
inline constexpr std::string_view RSFTPFileActionPending = "Requested file action pending further information.";
inline constexpr std::string_view RSFTPIsWorkingDirectory = "\"%s\" is working directory.";

// Login and session
inline constexpr std::string_view RSFTPAnonymousUserOkay = "Anonymous login OK, send e-mail as password.";
inline constexpr std::string_view RSFTPNeedAccountForLogin = "Need account for login.";
inline constexpr std::string_view RSFTPUserOkay = "User name okay, need password.";
inline constexpr std::string_view RSFTPLoginWithUserFirst = "Login with USER first.";
inline constexpr std::string_view RSFTPAnonymousUserLogged = "Anonymous user logged in, proceed.";
inline constexpr std::string_view RSFTPUserLogged = "User logged in, proceed.";
inline constexpr std::string_view RSFTPServiceNotAvailable = "Service not available, closing control connection.";
inline constexpr std::string_view RSFTPServiceReady = "Service ready for new user.";
inline constexpr std::string_view RSFTPGoodbye = "Goodbye.";
// "%d" is filled through the long long overload of Format: with 300 the text reads "No command for
// 300 seconds; closing control connection."
inline constexpr std::string_view RSFTPIdleTimeout = "No command for %d seconds; closing control connection.";
// Filled like RSFTPIdleTimeout, with the number given to Format placed before "seconds".
inline constexpr std::string_view RSFTPLoginTimeout = "Not logged in within %d seconds; closing control connection.";
inline constexpr std::string_view RSFTPTooManyConnections = "Too many connections. Try again later.";
inline constexpr std::string_view RSFTPTooManyFromAddress = "Too many connections from your address. Try again later.";
inline constexpr std::string_view RSFTPAddressBanned = "Too many failed logins from your address. Try again later.";

// Data connections and transfers
inline constexpr std::string_view RSFTPCantOpenDataConn = "Can't open data connection.";
inline constexpr std::string_view RSFTPDataConnClosedAbnormally = "Data connection closed abnormally.";
inline constexpr std::string_view RSFTPDataConnClosed = "Closing data connection.";
// Filled like RSFTPIdleTimeout: Format(RSFTPTransferStalled, 60) gives "No data moved for 60
// seconds; closing control connection."
inline constexpr std::string_view RSFTPTransferStalled = "No data moved for %d seconds; closing control connection.";
inline constexpr std::string_view RSFTPFileStatusOkay = "File status okay; about to open data connection.";
// The text spans two source lines but is one string literal.
inline constexpr std::string_view RSFTPDataPortSameIP =
    "Data port can only be used by the same IP address used by the control connection.";
inline constexpr std::string_view RSFTPPASVOnIPv6 = "PASV cannot name an IPv6 address; use EPSV.";
inline constexpr std::string_view RSFTPCouldNotBind = "Could not bind socket. Address and port are already in use.";

// Informational commands and options
inline constexpr std::string_view RSFTPSystemType = "UNIX Type: L8";
inline constexpr std::string_view RSFTPServerStatus = "System status";
inline constexpr std::string_view RSFTPEndOfStatus = "End of Status";
inline constexpr std::string_view RSFTPOptionNotRecog = "Option not recognized.";
// The value is placed between "Invalid" and "options", e.g. "Invalid MLST options".
inline constexpr std::string_view RSFTPInvalidOps = "Invalid %s options";
inline constexpr std::string_view RSFTPMLSTOpts = "MLST OPTS %s";
inline constexpr std::string_view RSFTPHelpBegining =
    "The following commands are recognized (* => unimplemented, + => extension).";
inline constexpr std::string_view RSFTPSITEHelp = "The following SITE commands are supported:";
inline constexpr std::string_view RSFTPUnknownCmd = "Unknown command %s.";
// The plus sign is in the pattern: Format(RSFTPSiteZonePositive, 2) gives "UTC+2".
inline constexpr std::string_view RSFTPSiteZonePositive = "UTC+%d";
// The pattern has no sign, so std::to_string supplies the minus: Format(RSFTPSiteZoneNegative, -5)
// gives "UTC-5". A positive value would print with no sign.
inline constexpr std::string_view RSFTPSiteZoneNegative = "UTC%d";

// File management
inline constexpr std::string_view RSFTPDateTimeChanged = "Date/time changed okay.";
inline constexpr std::string_view RSFTPCHMODSuccessful = "CHMOD command successful.";
// Two "%s": each Format call fills the leftmost one still present, so
// Format(Format(RSFTPMFMTReply, "A"), "B") gives "Modify=A B".
inline constexpr std::string_view RSFTPMFMTReply = "Modify=%s %s";
// Filled in the same order as RSFTPMFMTReply: the first Format call supplies the value after
// "CreateTime=".
inline constexpr std::string_view RSFTPMFCTReply = "CreateTime=%s %s";
// The trailing ";" is part of the fact text.
inline constexpr std::string_view RSFTPMFFModifyFact = "Modify=%s;";
inline constexpr std::string_view RSFTPMFFCreateFact = "Create=%s;";

// Listings
inline constexpr std::string_view RSFTPDataConnList = "Opening ASCII mode data connection for /bin/ls.";
inline constexpr std::string_view RSFTPDataConnNList = "Opening ASCII mode data connection for file list.";
inline constexpr std::string_view RSFTPMLSTBegin = "Begin";
inline constexpr std::string_view RSFTPMLSTEnd = "End";

// Data connection set-up
inline constexpr std::string_view RSFTPNotAllowedAfterEPSVAll = "%s not allowed after EPSV ALL";
inline constexpr std::string_view RSFTPPORTDisabled = "PORT/EPRT Command disabled.";
inline constexpr std::string_view RSFTPPORTRange = "PORT/EPRT Command disabled for reserved port range (1-1024).";
// The value appears inside the parentheses exactly as it is passed to Format.
inline constexpr std::string_view RSFTPPassiveMode = "Entering Passive Mode (%s).";
inline constexpr std::string_view RSFTPExtendedPassiveMode = "Entering Extended Passive Mode (%s)";
inline constexpr std::string_view RSFTPNetProtNotSup = "Network protocol not supported, use %s";
// Ends with "use" and has no placeholder, so Format adds nothing to it.
inline constexpr std::string_view RSFTPNetProtMismatch = "Network protocol mismatch, use";
// Like RSFTPNetProtMismatch, this has no placeholder for Format to fill.
inline constexpr std::string_view RSFTPProtNotSup = "Protocol not supported, use";
inline constexpr std::string_view RSFTPInvalidPort = "Invalid port number";
inline constexpr std::string_view RSFTPInvalidIP = "Invalid IP Address";
// The leading space is part of the text.
inline constexpr std::string_view RSFTPEPSVAllEntered = " EPSV ALL sent, now only accepting EPSV connections";
// Two "%d" are filled in order by two Format calls: Format(Format(RSFTPInvalidPortRange, 1024),
// 2048) gives "Invalid Port Range (1024 - 2048)".
inline constexpr std::string_view RSFTPInvalidPortRange = "Invalid Port Range (%d - %d)";
// Takes the same two-call filling as RSFTPInvalidPortRange.
inline constexpr std::string_view RSFTPCannotBindRange = "Can not bind in port range (%d - %d)";
inline constexpr std::string_view RSFTPDataConnTimeout = "Timed out waiting for the data connection.";

// Transfer commands and parameters
inline constexpr std::string_view RSFTPFileUnique = "FILE: %s";
inline constexpr std::string_view RSFTPCmdNotImplementedParam = "Command not implemented for that parameter.";
inline constexpr std::string_view RSFTPTypeSet = "Type set to %s.";
inline constexpr std::string_view RSFTPStructureSet = "Structure set to %s.";
inline constexpr std::string_view RSFTPModeSet = "Mode set to %s.";
inline constexpr std::string_view RSFTPModeNotImplemented = "Unimplemented mode.";
inline constexpr std::string_view RSFTPInvalidRestOffset = "Requested action not taken: invalid REST parameter.";

// TLS (AUTH, PBSZ, PROT, CCC and protected data connections)
inline constexpr std::string_view RSFTPAuthOk = "AUTH command OK; starting TLS connection.";
inline constexpr std::string_view RSFTPAuthMissing = "Syntax: AUTH <sp> mechanism-name";
// The value is inserted between "AUTH" and "not supported" as Format receives it.
inline constexpr std::string_view RSFTPAuthUnknown = "AUTH %s not supported; use AUTH TLS.";
inline constexpr std::string_view RSFTPAuthAgain = "TLS is already in use on this connection.";
// The value leads the text: Format(RSFTPNeedAuthFirst, "PBSZ") gives "PBSZ needs a protected
// control connection: send AUTH TLS first."
inline constexpr std::string_view RSFTPNeedAuthFirst = "%s needs a protected control connection: send AUTH TLS first.";
inline constexpr std::string_view RSFTPSSCNClient = "SSCN:CLIENT METHOD";
inline constexpr std::string_view RSFTPSSCNServer = "SSCN:SERVER METHOD";
inline constexpr std::string_view RSFTPSSCNSyntax = "Syntax: SSCN [ON|OFF]";
inline constexpr std::string_view RSFTPPBSZOk = "PBSZ=0";
inline constexpr std::string_view RSFTPPBSZInvalid = "Syntax: PBSZ <sp> protection buffer size";
inline constexpr std::string_view RSFTPNeedPBSZFirst = "Send PBSZ 0 before PROT.";
// Format(RSFTPProtSet, "P") gives "Protection level set to P."
inline constexpr std::string_view RSFTPProtSet = "Protection level set to %s.";
inline constexpr std::string_view RSFTPProtMissing = "Syntax: PROT <sp> protection code";
// The value names the refused level, placed after "Protection level".
inline constexpr std::string_view RSFTPProtNotSupported = "Protection level %s not supported with TLS; use P or C.";
inline constexpr std::string_view RSFTPProtUnknown = "Unknown protection level %s.";
inline constexpr std::string_view RSFTPProtClearRefused =
    "Data connections must be protected on this server: use PROT P.";
inline constexpr std::string_view RSFTPCCCRefused = "Clearing the control connection is not permitted.";
inline constexpr std::string_view RSFTPTlsRequired = "This server requires TLS: send AUTH TLS before USER.";
inline constexpr std::string_view RSFTPDataProtRequired =
    "Data connections must be protected on this server: send PROT P first.";
inline constexpr std::string_view RSFTPDataTlsFailed = "TLS negotiation on the data connection failed.";
inline constexpr std::string_view RSFTPDataTlsNotResumed =
    "The data connection must resume the TLS session of the control connection.";

/// Fills the first "%s" or "%d" of APattern with AValue.
std::string Format(std::string_view APattern, std::string_view AValue);
/// Text the client chose (a command line, a path), made fit to stand inside one reply line: every
/// CR and LF becomes "?", so the echo can neither split the reply nor forge one.
std::string EchoText(std::string_view AText);
// Turns the number into decimal text with std::to_string and hands it to the text overload. A "%s"
// in the pattern is therefore filled before any "%d", even when the value is a number.
inline std::string Format(std::string_view APattern, long long AValue) {
  return Format(APattern, std::to_string(AValue));
}

}  // namespace kobix::ftp
