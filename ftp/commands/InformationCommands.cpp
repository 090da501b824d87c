#include "ftp/commands/InformationCommands.h"

#include "ftp/commands/ListingCommands.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/ReplyTexts.h"
#include "platform/DateTime.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kobix::ftp {

namespace {

// HELP and SITE HELP list the entries a client can use here: visible in help and served.
bool Listed(const TIdFTPServerContext& AContext, const TIdCommandHandler& AEntry) {
  return AEntry.HelpVisible && Served(AContext, AEntry);
}

// The MLST facts a client can name, in the order OPTS MLST echoes them. Only type, modify and size
// can be selected here; the others would need listing facts this server never produces, so naming
// them changes nothing.
struct TMLSTFactName {
  std::string_view Name;
  TIdFTPFactOutput Fact;
  bool Selectable;
};

constexpr std::array<TMLSTFactName, 11> MLSTFactNames = {{
    {"size", Size, true},
    {"type", ItemType, true},
    {"perm", Perm, false},
    {"create", CreateTime, false},
    {"modify", Modify, true},
    {"UNIX.mode", UnixMODE, false},
    {"UNIX.owner", UnixOwner, false},
    {"UNIX.group", UnixGroup, false},
    {"unique", Unique, false},
    {"windows.lastaccesstime", LastAccessTime, false},
    {"win32.ea", WinAttribs, false},
}};

std::string TrimRight(std::string AText) {
  while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= ' ') AText.pop_back();
  return AText;
}

std::string TrimLeft(std::string_view AText) {
  size_t first = 0;
  while (first < AText.size() && static_cast<unsigned char>(AText[first]) <= ' ') ++first;
  return std::string(AText.substr(first));
}

// Runs the sub-command of SITE or OPTS that AText names. The sub-command's entry answers (its login
// rule, normal reply and exception code apply), so the outer command sends nothing itself.
// Returns false when no entry matches; the outer command then answers.
bool RunSubCommand(TIdCommand& ACommand, const TIdCommandHandlers& ATable) {
  // Set before the sub-command runs: a failure it does not answer leaves the outer command as it is.
  ACommand.PerformReply = false;
  const TDispatched outcome = DispatchLine(*ACommand.Context, ATable, ACommand.UnparsedParams);
  if (outcome == TDispatched::Unmatched) {
    ACommand.PerformReply = true;
    return false;
  }
  if (outcome == TDispatched::Disconnect) ACommand.Disconnect = true;
  return true;
}

std::string Star(const TIdFTPServerContext& AContext, TIdFTPFactOutput AFact) {
  return AContext.FMLSOpts.Contains(AFact) ? "*;" : ";";
}

}  // namespace

std::string HelpColumns(const std::vector<std::string>& ANames) {
  std::string text;
  auto addCell = [&](const std::string& AName) {
    text += AName;
    if (AName.size() < 10) text.append(10 - AName.size(), ' ');
  };
  const size_t count = ANames.size();
  if (count < 6) {
    text += "    ";
    for (const auto& name : ANames) addCell(name);
    return text + '\r';
  }
  const size_t rows = count / 6, rest = count % 6;
  for (size_t row = 0; row < rows; ++row) {
    text += "    ";
    for (size_t column = 0; column < 6; ++column) addCell(ANames[row + column * rows]);
    if (row < rest) addCell(ANames[6 * rows + row]);
    text += '\r';
  }
  return text;
}

void RefuseOptions(TIdCommand& ACommand) {
  const std::string_view line = ACommand.RawLine;
  const size_t blank = line.find(' ');
  const std::string rest = blank == std::string_view::npos ? std::string() : TrimLeft(line.substr(blank + 1));
  ACommand.Reply.SetReply(501, Format(RSFTPInvalidOps, rest));
}

void CommandSITE(TIdCommand& ACommand) {
  ACommand.Reply.Clear();
  if (RunSubCommand(ACommand, FTPContext(ACommand).FTPServer().SITECommands())) return;
  ACommand.PerformReply = false;
  ACommand.Reply.SetCode(500);
  SendUnknownCommandReply(*ACommand.Context, "SITE " + ACommand.UnparsedParams);
}

void CommandSYST(TIdCommand& ACommand) { ACommand.Reply.SetReply(215, RSFTPSystemType); }

void CommandSTAT(TIdCommand& ACommand) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  TIdFTPServer& server = context.FTPServer();
  // A STAT read while a transfer runs reports the status, whatever follows it.
  if (!ACommand.Params.empty() && !ACommand.CommandHandler->DuringTransfer) {
    StatWithPath(ACommand);
    return;
  }
  std::vector<std::string> info;
  if (server.OnStat) server.OnStat(context, info);
  ACommand.Reply.Clear();
  ACommand.Reply.SetCode(211);
  auto& text = ACommand.Reply.Text();
  text.emplace_back(RSFTPServerStatus);
  for (const auto& line : info) text.push_back("    " + TrimLeft(line));
  text.emplace_back(RSFTPEndOfStatus);
}

void CommandFEAT(TIdCommand& ACommand) {
  const TIdFTPServerContext& context = FTPContext(ACommand);
  // Creation times are offered only where the server can set them: a client that reads MFCT or
  // the Create fact here may count on them.
  const bool creationTime = static_cast<bool>(FTPContext(ACommand).FTPServer().OnSetCreationTime);
  ACommand.Reply.Clear();
  ACommand.Reply.SetReplyFormat(rfIndentMidLines);
  ACommand.Reply.SetCode(211);
  ACommand.Reply.Text() = {
      "Extensions supported:",
      "EPRT",
      "EPSV",
      "LIST -laT",
      "MDTM",
      "MDTM YYYYMMDDHHMMSS filename",
      "MFCT",
      creationTime ? "MFF Create;Modify;" : "MFF Modify;",
      "MFMT",
      "MLSD",
      "MLST size" + Star(context, Size) + "Type" + Star(context, ItemType) + "Modify" + Star(context, Modify),
      "MODE Z",
      "OPTS MLST;MODE;UTF8",
      "REST STREAM",
      "SITE ZONE;UTIME",
      "SIZE",
      "SPSV",
      "STAT -laT",
      "TVFS",
      "UTF8",
      TrimRight("RFC 959 2389 2577 3659 "),
      "End of extentions.",
  };
  if (!creationTime) {
    auto& lines = ACommand.Reply.Text();
    lines.erase(std::find(lines.begin(), lines.end(), "MFCT"));
  }
  if (!context.FTLS.Offered()) return;
  // With TLS: AUTH TLS first, PBSZ and PROT in their alphabetical place, and RFC 4217.
  auto& lines = ACommand.Reply.Text();
  lines.insert(lines.begin() + 1, "AUTH TLS");
  lines.insert(std::find(lines.begin(), lines.end(), "REST STREAM"), {"PBSZ", "PROT"});
  lines[lines.size() - 2] = "RFC 959 2389 2577 3659 4217";
}

void CommandOPTS(TIdCommand& ACommand) {
  ACommand.Reply.Clear();
  if (RunSubCommand(ACommand, FTPContext(ACommand).FTPServer().OPTSCommands())) return;
  ACommand.Reply.SetReply(501, RSFTPOptionNotRecog);
}

void CommandHELP(TIdCommand& ACommand) {
  const TIdCommandHandlers& table = FTPContext(ACommand).FTPServer().CommandHandlers();
  if (!ACommand.Params.empty()) {
    const std::string& word = ACommand.Params.front();
    const TIdCommandHandler* entry = table.FindByName(word);
    if (!entry || !Listed(FTPContext(ACommand), *entry)) {
      ACommand.Reply.SetReply(502, Format(RSFTPUnknownCmd, EchoText(UpperCaseASCII(word))));
      return;
    }
    ACommand.Reply.Clear();
    ACommand.Reply.SetCode(214);
    ACommand.Reply.Text() = entry->Description;
    return;
  }
  std::vector<std::string> names;
  for (const auto& entry : table.Entries())
    if (Listed(FTPContext(ACommand), entry)) names.push_back(entry.Command + entry.HelpSuperScript);
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& A, const std::string& B) { return UpperCaseASCII(A) < UpperCaseASCII(B); });
  const std::string& endOfHelp = FTPContext(ACommand).FTPServer().EndOfHelpLine;
  std::string text = std::string(RSFTPHelpBegining) + "\r\n" + HelpColumns(names) + endOfHelp;
  if (endOfHelp.empty()) text += "\r\n";
  ACommand.Reply.SetReply(214, text);
}

void CommandOptsMLST(TIdCommand& ACommand) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  const std::string& facts = ACommand.UnparsedParams;
  if (facts.find(' ') != std::string::npos) {
    ACommand.Reply.SetReply(501, Format(RSFTPInvalidOps, "MLST"));
    return;
  }
  TIdFTPFactOutputs selected;
  const std::string upper = UpperCaseASCII(facts);
  size_t start = 0;
  while (start <= upper.size()) {
    const size_t end = std::min(upper.find(';', start), upper.size());
    const std::string_view piece = std::string_view(upper).substr(start, end - start);
    for (const auto& name : MLSTFactNames)
      if (name.Selectable && SameTextASCII(piece, name.Name)) selected.Include(name.Fact);
    start = end + 1;
  }
  context.FMLSOpts = selected;
  std::string echo;
  for (const auto& name : MLSTFactNames)
    if (name.Selectable && selected.Contains(name.Fact)) echo += std::string(name.Name) + ";";
  ACommand.Reply.SetReply(200, TrimRight(Format(RSFTPMLSTOpts, echo)));
}

// OPTS UTF8 takes ON or OFF; OPTS UTF-8 takes nothing (UTF-8 text) or NLST (UTF-8 text and
// names). The encoding changes before the reply, which therefore goes out in the new one.
void CommandOptsUTF8(TIdCommand& ACommand) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  const std::string value = TrimBlanks(ACommand.UnparsedParams);
  const bool dashed = ACommand.CommandHandler->Variant == TCommandVariant::UTF8Dashed;
  bool nlstUtf8 = false;
  TIdTextEncoding encoding = TIdTextEncoding::encUTF8;
  if (dashed && value.empty()) {
    nlstUtf8 = false;
  } else if (dashed && SameTextASCII(value, "NLST")) {
    nlstUtf8 = true;
  } else if (!dashed && SameTextASCII(value, "ON")) {
    nlstUtf8 = true;
  } else if (!dashed && SameTextASCII(value, "OFF")) {
    encoding = TIdTextEncoding::encLatin1;
  } else {
    RefuseOptions(ACommand);
    return;
  }
  context.FNLSTUtf8 = nlstUtf8;
  context.Connection().SetEncoding(encoding);
  ACommand.Reply.Clear();
  ACommand.Reply.SetCode(200);
}

// The listed SITE sub-commands in table order, unsorted.
void CommandSiteHELP(TIdCommand& ACommand) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  std::vector<std::string> names;
  for (const auto& entry : context.FTPServer().SITECommands().Entries())
    if (Listed(context, entry)) names.push_back(entry.Command);
  const std::string text = std::string(RSFTPSITEHelp) + "\r\n" + HelpColumns(names) + context.FTPServer().EndOfHelpLine;
  ACommand.Reply.SetReply(214, text);
}

void CommandSiteZONE(TIdCommand& ACommand) {
  const int minutes = platform::CurrentUTCOffsetMinutes();
  ACommand.Reply.SetReply(210, Format(minutes < 0 ? RSFTPSiteZoneNegative : RSFTPSiteZonePositive, minutes));
}

}  // namespace kobix::ftp
