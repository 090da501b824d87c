/*
 * Builds the four command tables the server matches lines against: the main table, the SITE and
 * OPTS sub-command tables, and the table that answers lines during a data operation. Each row
 * starts from Entry, which copies a compact TEntry into a TIdCommandHandler with defaults for
 * everything else. Small wrappers then each set one more property and return the copy, so they
 * nest in any order. BuildCommandTables assembles the four, deriving the data-channel table from
 * the main one.
 */
#include "ftp/commands/FileCommands.h"
#include "ftp/commands/InformationCommands.h"
#include "ftp/commands/ListingCommands.h"
#include "ftp/commands/LoginCommands.h"
#include "ftp/commands/ModeZCommands.h"
#include "ftp/commands/NavigationCommands.h"
#include "ftp/commands/SecurityCommands.h"
#include "ftp/commands/TransferCommands.h"
#include "ftp/data/DataPortCommands.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/ReplyTexts.h"

// The command tables: the one place where each command's fixed properties live — its handler, normal
// reply, exception reply code, login rule, whether it is served here and how it is refused when not,
// the variant a shared handler serves, help text and help flags. Lines are matched in this order.

namespace kobix::ftp {

namespace {

using enum TLoginRule;

// The fields every row states: its word, its handler (nullptr for a row answered only by its
// normal reply), its login rule, its exception reply code (0 for the server's 500) and its help
// lines.
struct TEntry {
  const char* Command;
  TIdCommandEvent Handler;
  TLoginRule Login;
  int ExceptionCode;
  std::vector<std::string> Help;
};

// Fields not copied here keep TIdCommandHandler's defaults: normal reply 200 with empty text,
// visible in help, served always, refused as not understood, plain variant, no disconnect, not
// answered during transfers.
TIdCommandHandler Entry(const TEntry& AEntry) {
  TIdCommandHandler handler;
  handler.Command = AEntry.Command;
  handler.OnCommand = AEntry.Handler;
  handler.Login = AEntry.Login;
  handler.ExceptionCode = AEntry.ExceptionCode;
  handler.Description = AEntry.Help;
  return handler;
}

// An empty AText leaves the text to the reply's fallback, which SendReply fills in when sending:
// HELP gets code 214 this way, and SSCN and both OPTS UTF entries get 200.
TIdCommandHandler WithReply(TIdCommandHandler AHandler, int ACode, std::string AText = {}) {
  AHandler.NormalCode = ACode;
  AHandler.NormalText = std::move(AText);
  return AHandler;
}

// An entry without a handler that answers every call, logged in or not, with 502 "not implemented".
TIdCommandHandler Unimplemented(const char* ACommand, const char* AMeaning) {
  // The help line pads the word with spaces to a 12-character column so the meanings line up:
  // "ACCT" gets 8 spaces, giving "ACCT        (specify account); unimplemented.".
  std::string word = ACommand;
  TIdCommandHandler handler =
      Entry({ACommand, nullptr, None, 0, {word + std::string(12 - word.size(), ' ') + AMeaning + "; unimplemented."}});
  // With no handler to run, DoCommand sends this 502 normal reply as it stands.
  handler.HelpSuperScript = "*";
  return WithReply(std::move(handler), 502, Format(RSFTPCmdNotImplemented, word));
}

// Marks the help line with "*", as Unimplemented does; MIC, CONF and ENC use it for their
// unimplemented lines.
TIdCommandHandler Superscripted(TIdCommandHandler AHandler) {
  AHandler.HelpSuperScript = "*";
  return AHandler;
}

// The entry is still matched and served and is only left out of help lists, as with the P@SW
// alias, CCC, and SITE HELP itself.
TIdCommandHandler Hidden(TIdCommandHandler AHandler) {
  AHandler.HelpVisible = false;
  return AHandler;
}

TIdCommandHandler Formatted(TIdCommandHandler AHandler, TIdReplyRFCFormat AFormat) {
  AHandler.NormalFormat = AFormat;
  return AHandler;
}

// DoCommand returns this flag, and ServeLine closes the connection only after the reply has gone
// out.
TIdCommandHandler Disconnecting(TIdCommandHandler AHandler) {
  AHandler.Disconnect = true;
  return AHandler;
}

// The refusal only matters when the entry is not served, so both are set in one place.
TIdCommandHandler Offered(TIdCommandHandler AHandler, TOffer AOffer, TRefusal ARefusal) {
  AHandler.Offer = AOffer;
  AHandler.Refusal = ARefusal;
  return AHandler;
}

// An entry this configuration does not serve: the events or settings it needs are not there. Its
// login rule still comes first; then it is refused as ARefusal says.
TIdCommandHandler NotServed(TIdCommandHandler AHandler, TRefusal ARefusal = TRefusal::NotUnderstood) {
  return Offered(std::move(AHandler), TOffer::Never, ARefusal);
}

// An entry served only while TLS is offered; refused as ARefusal says otherwise.
TIdCommandHandler WithTLSOnly(TIdCommandHandler AHandler, TRefusal ARefusal = TRefusal::NotUnderstood) {
  return Offered(std::move(AHandler), TOffer::WithTLS, ARefusal);
}

// Lets one handler serve several words. STOU and APPE reach CommandSTOR and NLST reaches
// CommandLIST; both OPTS UTF entries reach CommandOptsUTF8. Each handler tells the words apart by
// this field.
TIdCommandHandler Serving(TIdCommandHandler AHandler, TCommandVariant AVariant) {
  AHandler.Variant = AVariant;
  return AHandler;
}

// Answered at once when it arrives during a data operation; other lines wait for the operation's end.
TIdCommandHandler AtOnceDuringTransfer(TIdCommandHandler AHandler) {
  // DataChannelTable copies only rows with this flag; in the main table those are ABOR and STAT.
  AHandler.AnswersDuringTransfer = true;
  return AHandler;
}

// No word in this table repeats or holds a space, so at most one entry can match any line; the
// order only matters to code that walks Entries(). XMKD, XCWD, XRMD, XPWD and XCUP reach the same
// handlers as MKD, CWD, RMD, PWD and CDUP, but with their own exception codes, such as XPWD's 502
// where PWD has 550.
std::vector<TIdCommandHandler> MainTable() {
  // Rows with no handler (QUIT, NOOP, CLNT and the not-implemented ones) answer only with their
  // normal reply. The exception code picks the error reply when a handler throws: 550 for most
  // file commands, 551 for STOR and STOU, 450 for LIST, NLST and STAT, and 0 for the server's 500.
  // P@SW is a hidden second word for PASV.
  return {
      Entry({"USER", CommandUSER, None, 0, {"Syntax: USER <sp> username"}}),
      Entry({"PASS", CommandPASS, None, 0, {"Syntax: PASS <sp> password"}}),
      Unimplemented("ACCT", "(specify account)"),
      Entry({"CWD", CommandCWD, Required, 550, {"Syntax: CWD [ <sp> directory-name ]"}}),
      Entry({"CDUP", CommandCDUP, Required, 550, {"Syntax: CDUP (change to parent directory)"}}),
      Unimplemented("SMNT", "(structure mount)"),
      Disconnecting(WithReply(Entry({"QUIT", nullptr, None, 0, {"Syntax: QUIT (terminate service)"}}), 221,
                              std::string(RSFTPGoodbye))),
      Entry({"REIN", CommandREIN, Required, 0, {"Syntax: REIN (reinitialize server state)"}}),
      Entry({"PORT", CommandPORT, Required, 0, {"Syntax: PORT <sp> b0, b1, b2, b3, b4"}}),
      Entry({"PASV", CommandPASV, Required, 0, {"Syntax: PASV (set server in passive mode)"}}),
      Hidden(Entry({"P@SW", CommandPASV, Required, 0, {}})),
      Entry({"TYPE", CommandTYPE, Required, 0, {"Syntax: TYPE <sp> [ A | E | I | L ]"}}),
      Entry({"STRU", CommandSTRU, Required, 0, {"Syntax: STRU (specify file structure)"}}),
      Entry({"MODE", CommandMODE, Required, 501, {"Syntax: MODE (specify transfer mode)"}}),
      Entry({"RETR", CommandRETR, Required, 550, {"Syntax: RETR <sp> file-name"}}),
      Entry({"STOR", CommandSTOR, Required, 551, {"Syntax: STOR <sp> file-name"}}),
      Serving(Entry({"STOU", CommandSTOR, Required, 551, {"Syntax: STOU <sp> file-name"}}), TCommandVariant::Unique),
      Serving(Entry({"APPE", CommandSTOR, Required, 550, {"Syntax: APPE <sp> file-name"}}), TCommandVariant::Append),
      Entry({"ALLO", CommandALLO, Required, 550, {"Syntax: ALLO allocate storage (vacuously)"}}),
      Entry({"REST", CommandREST, Required, 550, {"Syntax: REST (restart command)"}}),
      Entry({"RNFR", CommandRNFR, Required, 550, {"Syntax: RNFR <sp> file-name"}}),
      Entry({"RNTO", CommandRNTO, Required, 550, {"Syntax: RNTO <sp> file-name"}}),
      AtOnceDuringTransfer(Entry({"ABOR", CommandABOR, Required, 550, {"Syntax: ABOR (abort operation)"}})),
      Entry({"DELE", CommandDELE, FileAction, 550, {"Syntax: DELE <sp> file-name"}}),
      Entry({"RMD", CommandRMD, Required, 550, {"Syntax: RMD <sp> path-name"}}),
      Entry({"MKD", CommandMKD, Required, 550, {"Syntax: MKD <sp> path-name"}}),
      Entry({"PWD", CommandPWD, Required, 550, {"Syntax: PWD (return current directory)"}}),
      Entry({"LIST", CommandLIST, Required, 450, {"Syntax: LIST [ <sp> path-name ]"}}),
      Serving(Entry({"NLST", CommandLIST, Required, 450, {"Syntax: NLST [ <sp> path-name ]"}}),
              TCommandVariant::NameList),
      Entry({"SITE", CommandSITE, None, 501, {"Syntax: SITE (site-specific commands)"}}),
      Entry({"SYST", CommandSYST, Required, 501, {"Syntax: SYST (get type of operating system)"}}),
      AtOnceDuringTransfer(Entry({"STAT", CommandSTAT, Required, 450, {"Syntax: STAT [ <sp> path-name ]"}})),
      WithReply(Entry({"NOOP", nullptr, None, 550, {"Syntax: NOOP"}}), 200, Format(RSFTPCmdSuccessful, "NOOP")),
      Entry({"XMKD", CommandMKD, Required, 551, {"Syntax: XMKD <sp> path-name"}}),
      Entry({"XCWD", CommandCWD, Required, 550, {"Syntax: XCWD [ <sp> directory-name ]"}}),
      Entry({"XRMD", CommandRMD, Required, 551, {"Syntax: XRMD <sp> path-name"}}),
      Entry({"XPWD", CommandPWD, Required, 502, {"Syntax: PWD (return current directory)"}}),
      Entry({"XCUP", CommandCDUP, Required, 551, {"Syntax: XCUP (change to parent directory)"}}),
      Formatted(Entry({"FEAT", CommandFEAT, None, 501, {"Syntax: FEAT (returns feature list)"}}), rfIndentMidLines),
      Entry({"OPTS", CommandOPTS, None, 501, {"Syntax: OPTS <sp> command [<sp> options]"}}),
      Entry({"SIZE", CommandSIZE, Required, 550, {"Syntax: SIZE <sp> path-name"}}),
      Entry({"EPSV", CommandEPSV, Required, 501, {"Syntax: EPSV (returns port |||port|)"}}),
      Entry({"EPRT", CommandEPRT, Required, 501, {"Syntax: EPRT <sp> |proto|addr|port|"}}),
      Entry({"MDTM", CommandMDTM, Required, 550, {"Syntax: MDTM <sp> path-name"}}),
      WithTLSOnly(Entry({"AUTH", CommandAUTH, None, 501, {"Syntax: AUTH <sp> mechanism-name"}})),
      WithTLSOnly(Entry({"PBSZ", CommandPBSZ, None, 501, {"Syntax: PBSZ <sp> protection buffer size"}})),
      WithTLSOnly(Entry({"PROT", CommandPROT, None, 501, {"Syntax: PROT <sp> protection code"}}),
                  TRefusal::NotImplemented),
      // With TLS, CCC is always refused (the control connection stays protected), so HELP never lists it.
      Hidden(WithTLSOnly(Entry({"CCC", CommandCCC, None, 0, {"Syntax: CCC (clear command channel)"}}))),
      NotServed(Superscripted(
          Entry({"MIC", nullptr, None, 0, {"MIC         (integrity protected command); unimplemented."}}))),
      NotServed(Superscripted(
          Entry({"CONF", nullptr, None, 0, {"CONF        (confidentiality protected command); unimplemented."}}))),
      NotServed(
          Superscripted(Entry({"ENC", nullptr, None, 0, {"ENC         (privacy protected command); unimplemented."}}))),
      Entry({"MLSD", CommandMLSD, Required, 550, {"Syntax: MLSD [ <sp> path-name ]"}}),
      Formatted(Entry({"MLST", CommandMLST, Required, 550, {"Syntax: MLST [ <sp> path-name ]"}}), rfIndentMidLines),
      Entry({"MFMT", CommandMFMT, Required, 550, {"Syntax: MFMT [ATime] [Path-name]<CRLF>"}}),
      Entry({"MFCT", CommandMFCT, Required, 550, {"Syntax: MFCT [ATime] [Path-name]"}}),
      Entry({"MFF", CommandMFF, RequiredWithArguments, 550, {"Syntax: MFF [ mff-facts ] SP path-name"}}),
      // No checksum source is configured: no file is ever opened for the checksum commands.
      NotServed(Entry({"MD5", nullptr, Required, 504, {"Syntax: MD5 [Pathname]"}})),
      NotServed(Entry({"MMD5", nullptr, Required, 504, {"Syntax: MMD5 [Filepath1], [Filepath2] [...]"}})),
      NotServed(Entry({"XCRC", nullptr, None, 550, {"Syntax: XCRC \"[file-name]\" [start] [finish]"}})),
      NotServed(Entry({"COMB", nullptr, None, 550, {"Syntax: COMB \"[file-name]\" [start] [finish]"}}),
                TRefusal::NotImplemented),
      WithTLSOnly(WithReply(Entry({"SSCN", CommandSSCN, None, 550, {"Syntax: SSCN [ON|OFF]"}}), 200),
                  TRefusal::NotImplemented),
      WithTLSOnly(
          Entry({"CPSV", CommandCPSV, None, 0, {"Syntax: CPSV (set server in passive mode with SSL Connect)"}})),
      NotServed(Entry({"XMD5", nullptr, None, 550, {"Syntax: XMD5 \"[filename]\" [start] [finish]"}})),
      NotServed(Entry({"XSHA1", nullptr, None, 550, {"Syntax: XSHA1 \"[filename]\" [start] [finish]"}})),
      NotServed(
          Entry(
              {"AVBL",
               nullptr,
               FileAction,
               500,
               {"Syntax: AVBL [<sp> dirpath] (returns the number of bytes available for uploading in the directory or current working directory)"}}),
          TRefusal::NotImplemented),
      NotServed(
          Entry(
              {"DSIZ",
               nullptr,
               FileAction,
               500,
               {"DSIZ [<sp> dirpath] (returns the number of bytes in the directory or current working directory, including sub directories)"}}),
          TRefusal::NotImplemented),
      NotServed(Entry({"RMDA",
                       nullptr,
                       FileAction,
                       550,
                       {"RMDA <sp> pathname (deletes (removes) the specified directory and it s contents)"}}),
                TRefusal::NotImplemented),
      WithReply(Entry({"CLNT", nullptr, None, 550, {"Syntax: CLNT<space><clientname>"}}), 200, "Noted."),
      Entry({"SPSV", CommandSPSV, Required, 0, {"Syntax: SPSV (set server in passive mode)"}}),
      NotServed(
          Entry({"HOST", nullptr, None, 504, {"Syntax: HOST <sp> domain (select a domain prior to logging in)"}})),
      Unimplemented("MLFL", "(mail file)"),
      Unimplemented("MAIL", "(mail to user)"),
      Unimplemented("MSND", "(mail send to terminal)"),
      Unimplemented("MSOM", "(mail send to terminal or mailbox)"),
      Unimplemented("MSAM", "(mail send to terminal and mailbox)"),
      Unimplemented("MRSQ", "(mail recipient scheme question)"),
      Unimplemented("MRCP", "(mail recipient)"),
      WithReply(Entry({"HELP", CommandHELP, None, 0, {"Syntax: HELP [ <sp> <string> ]"}}), 214),
  };
}

// SITE HELP lists the served, help-visible entries of this table in table order: ZONE alone.
// ATTRIB, CHMOD and UMASK need events that are not set, DIRSTYLE a DOS directory format.
std::vector<TIdCommandHandler> SITETable() {
  // Matched by the same Find rule as the main table. HELP is hidden, so SITE HELP leaves itself
  // out of its list. CHOWN and CHGRP have no handler and answer with a normal reply of code 200
  // and fallback text. UTIME's two help lines form one Description, and its success text replaces
  // the empty default.
  return {
      Hidden(Entry({"HELP", CommandSiteHELP, Required, 501, {"Syntax: SITE HELP [ <sp> <string> ]"}})),
      NotServed(Entry({"ATTRIB", nullptr, Required, 501, {"Syntax: SITE ATTRIB<SP>Attribs<SP>Filename"}}),
                TRefusal::InvalidSite),
      NotServed(Entry({"UMASK", nullptr, Required, 501, {"Syntax: SITE UMASK"}}), TRefusal::NotImplemented),
      NotServed(Entry({"CHMOD", nullptr, Required, 501, {"Syntax: SITE CHMOD<SP>Permission numbers<SP>Filename"}}),
                TRefusal::InvalidSite),
      // Owners and groups are not changed; the sub-command's own reply is sent.
      Hidden(Entry({"CHOWN", nullptr, Required, 501, {"Syntax: SITE CHOWN<SP>Owner[:Group]<SP>Filename<CRLF>"}})),
      Hidden(Entry({"CHGRP", nullptr, Required, 501, {"Syntax: SITE CHGRP<SP>Group<SP>Filename<CRLF>"}})),
      NotServed(Entry({"DIRSTYLE", nullptr, None, 501, {"Syntax: SITE DIRSTYLE (toggle directory format)"}}),
                TRefusal::InvalidSite),
      Entry({"ZONE", CommandSiteZONE, None, 530, {"Syntax: SITE ZONE (returns the server offset from GMT)"}}),
      Hidden(WithReply(Entry({"UTIME",
                              CommandSiteUTIME,
                              Required,
                              530,
                              {"Syntax:  SITE UTIME <file> <access-time> <modification-time> <creation time>",
                               "         Each timestamp must be in the format YYYYMMDDhhmmss"}}),
                       200, "Date/time changed okay.")),
  };
}

// "MODE Z" holds a space, and Find compares the whole word, so it matches "MODE Z" or "MODE Z on"
// but never "MODE" alone or "MODE ZZ". The dashed and plain UTF-8 words share one handler, told
// apart by Variant.
std::vector<TIdCommandHandler> OPTSTable() {
  return {
      Entry({"MLST", CommandOptsMLST, None, 501, {}}),
      Entry({"MODE Z", CommandOptsModeZ, None, 501, {}}),
      Serving(WithReply(Entry({"UTF-8", CommandOptsUTF8, None, 501, {}}), 200), TCommandVariant::UTF8Dashed),
      Serving(WithReply(Entry({"UTF8", CommandOptsUTF8, None, 501, {}}), 200), TCommandVariant::UTF8Switch),
  };
}

// The entries that answer a line read while a data operation runs: copies of the main table's rows,
// marked so that their handlers know (STAT then reports the status whatever follows it).
TIdCommandHandlers DataChannelTable(const TIdCommandHandlers& AMain) {
  // Each row is a copy, so marking DuringTransfer leaves the main table's rows unmarked; from the
  // main table this yields ABOR, then STAT, in table order.
  std::vector<TIdCommandHandler> entries;
  for (const auto& entry : AMain.Entries()) {
    if (!entry.AnswersDuringTransfer) continue;
    entries.push_back(entry);
    entries.back().DuringTransfer = true;
  }
  return TIdCommandHandlers(std::move(entries));
}

}  // namespace

TIdFTPCommandTables BuildCommandTables() {
  // The main table is built first because the data-channel table is copied from it, and it is
  // moved into the result only after that copy. The tables are passed in the order main, SITE,
  // OPTS, data-channel.
  TIdCommandHandlers main(MainTable());
  TIdCommandHandlers dataChannel = DataChannelTable(main);
  return {std::move(main), TIdCommandHandlers(SITETable()), TIdCommandHandlers(OPTSTable()), std::move(dataChannel)};
}

}  // namespace kobix::ftp
