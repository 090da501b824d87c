#include "ftp/data/DataPortCommands.h"

#include "ftp/data/DataChannel.h"
#include "ftp/data/NumberText.h"
#include "ftp/server/Errors.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/ReplyTexts.h"
#include "platform/HostNames.h"

#include <algorithm>
#include <iterator>

namespace kobix::ftp {

namespace {

using platform::TIPVersion;

constexpr int64_t HighestPort = 65535;

const std::string& CommandWord(const TIdCommand& ACommand) { return ACommand.CommandHandler->Command; }

// Every data-port command but EPSV is refused once the client has sent EPSV ALL.
bool RefusedAfterEPSVAll(TIdCommand& ACommand) {
  if (!FTPContext(ACommand).FEPSVAll) return false;
  ACommand.Reply.SetReply(501, Format(RSFTPNotAllowedAfterEPSVAll, CommandWord(ACommand)));
  return true;
}

// Records a refused data port: every transfer answers 425 until a new one is accepted.
void DenyDataPort(TIdCommand& ACommand, int ACode, std::string_view AText, bool AForgetPort = true) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  if (AForgetPort) context.FDataPort = 0;
  context.FDataPortDenied = true;
  ACommand.Reply.SetReply(ACode, AText);
}

bool ReservedPort(int64_t APort) { return APort >= 1 && APort <= 1024; }

// Arms an active channel towards the client's address.
void ArmActiveChannel(TIdCommand& ACommand, const std::string& AAddress, uint16_t APort, TIPVersion AVersion) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  TIdDataChannel& channel = NewDataChannel(context, false);
  channel.FRemote = {AAddress, APort, AVersion};
  context.FDataPort = APort;
  context.FDataPortDenied = false;
  ACommand.Reply.SetReply(200, Format(RSFTPCmdSuccessful, CommandWord(ACommand)));
}

// The port a passive search of [ALow, AHigh] begins at, taken from the engine's next port, which
// moves one below it at once: sessions that open listeners at the same moment begin at ports of
// their own instead of trying the same one, where all but one would fail to bind and go on.
uint16_t ClaimPassiveStart(TIdFTPServer& AServer, uint16_t ALow, uint16_t AHigh) {
  uint16_t start = AServer.NextPassivePort.load();
  uint16_t next;
  do {
    const uint16_t first = start >= ALow && start <= AHigh ? start : AHigh;
    next = first > ALow ? static_cast<uint16_t>(first - 1) : AHigh;
  } while (!AServer.NextPassivePort.compare_exchange_weak(start, next));
  return start >= ALow && start <= AHigh ? start : AHigh;
}

// Opens a passive listener on the control connection's local address; gives the address and port
// clients are to connect to.
void PreparePassiveListener(TIdCommand& ACommand, TIPVersion AVersion, std::string& AIP, uint16_t& APort) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  TIdFTPServer& server = context.FTPServer();
  AIP = context.Connection().LocalAddress().IP;
  uint16_t low = server.DefaultDataPort, high = server.DefaultDataPort;
  if (server.PASVBoundPortMin != 0 && server.PASVBoundPortMax != 0) {
    low = server.PASVBoundPortMin;
    high = server.PASVBoundPortMax;
  }
  if (server.OnPASVBeforeBind) server.OnPASVBeforeBind(context, AIP, low, high, AVersion);
  TIdDataChannel& channel = NewDataChannel(context, true);
  TIdSimpleServer& listener = *channel.FListener;
  listener.BoundIP = AIP;
  listener.IPVersion = AVersion;
  if (low == high) {
    listener.BoundPort = low;
  } else {
    listener.BoundPortMin = low;
    listener.BoundPortMax = high;
    listener.RandomPort = server.PASVRandomPorts;
    if (!listener.RandomPort) listener.BoundPortStart = ClaimPassiveStart(server, low, high);
  }
  try {
    listener.BeginListen();
  } catch (...) {
    context.DropDataChannel();
    throw;
  }
  AIP = listener.LocalAddress().IP;
  APort = listener.LocalAddress().Port;
  // A search that had to go below its first port goes on from the port it took.
  if (low != high && !listener.RandomPort && APort != listener.BoundPortStart)
    server.NextPassivePort = APort > low ? static_cast<uint16_t>(APort - 1) : high;
  context.FPASV = true;
  context.FDataPortDenied = false;
}

// Lets the owner change what PASV and EPSV announce (an address outside a NAT router).
void AnnouncePassive(TIdCommand& ACommand, TIPVersion AVersion, std::string& AIP, uint16_t& APort) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  TIdFTPServer& server = context.FTPServer();
  if (server.OnPASVReply) server.OnPASVReply(context, AIP, APort, AVersion);
}

// IPv4 addresses are compared as the texts they are; IPv6 addresses as addresses, since one address
// has many texts.
bool SamePeerAddress(const std::string& AAddress, const platform::TSocketAddress& APeer) {
  return APeer.Version == TIPVersion::IPv6 ? platform::SameAddress(AAddress, APeer.IP) : AAddress == APeer.IP;
}

std::string VersionHint(TIPVersion AVersion) { return AVersion == TIPVersion::IPv6 ? " (2)" : " (1)"; }

// Cuts the text before the next delimiter off AText (all of it when there is none).
std::string Fetch(std::string& AText, char ADelimiter) {
  const size_t at = AText.find(ADelimiter);
  std::string piece = AText.substr(0, at);
  AText.erase(0, at == std::string::npos ? AText.size() : at + 1);
  return piece;
}

}  // namespace

void CommandPORT(TIdCommand& ACommand) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  if (RefusedAfterEPSVAll(ACommand)) return;
  const TIdFTPSecurityOptions& security = context.FUserSecurity;
  if (security.BlockAllPORTTransfers) return DenyDataPort(ACommand, 502, RSFTPPORTDisabled);
  // PORT can only name an IPv4 address: an IPv6 client is sent to EPRT.
  if (context.Connection().PeerAddress().Version == TIPVersion::IPv6)
    return DenyDataPort(ACommand, 522, Format(RSFTPNetProtNotSup, "(2)"));
  context.FPASV = false;

  // Six numbers from 0 to 255, the last two a port that is not 0; anything else is refused before
  // it could arm a channel. The address keeps the client's own spelling of its numbers.
  std::string rest = ACommand.UnparsedParams;
  std::string fields[6];
  int32_t bytes[6] = {};
  for (size_t i = 0; i < std::size(fields); ++i) {
    fields[i] = Fetch(rest, ',');
    if (!TryStrToInt(fields[i], bytes[i]) || bytes[i] < 0 || bytes[i] > 255)
      return DenyDataPort(ACommand, 501, Format(RSFTPParamError, CommandWord(ACommand)));
  }
  if (!rest.empty()) return DenyDataPort(ACommand, 501, Format(RSFTPParamError, CommandWord(ACommand)));
  const std::string address = fields[0] + "." + fields[1] + "." + fields[2] + "." + fields[3];
  const int64_t port = int64_t{bytes[4]} * 256 + bytes[5];
  if (port == 0) return DenyDataPort(ACommand, 501, Format(RSFTPParamError, CommandWord(ACommand)));
  if (security.NoReservedRangePORT && ReservedPort(port)) return DenyDataPort(ACommand, 504, RSFTPPORTRange);
  if (security.RequirePORTFromSameIP && address != context.Connection().PeerAddress().IP)
    return DenyDataPort(ACommand, 504, RSFTPDataPortSameIP);
  ArmActiveChannel(ACommand, address, static_cast<uint16_t>(port), TIPVersion::IPv4);
}

void CommandEPRT(TIdCommand& ACommand) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  if (RefusedAfterEPSVAll(ACommand)) return;
  const TIPVersion controlVersion = context.Connection().PeerAddress().Version;
  context.FPASV = false;
  std::string rest = ACommand.UnparsedParams;
  if (rest.empty()) return DenyDataPort(ACommand, 501, Format(RSFTPInvalidNumberArgs, CommandWord(ACommand)), false);
  const TIdFTPSecurityOptions& security = context.FTPServer().FTPSecurityOptions;
  if (security.BlockAllPORTTransfers) return DenyDataPort(ACommand, 502, RSFTPPORTDisabled, false);

  const char delimiter = rest[0];
  Fetch(rest, delimiter);
  const int64_t protocol = IntOrDefault(Fetch(rest, delimiter), -1);
  const std::string address = Fetch(rest, delimiter);
  const int64_t port = IntOrDefault(Fetch(rest, delimiter), 0);

  TIPVersion requested = TIPVersion::IPv4;
  if (protocol == 2) {
    if (!platform::IPv6Supported()) return DenyDataPort(ACommand, 522, Format(RSFTPNetProtNotSup, "(1)"));
    requested = TIPVersion::IPv6;
  }
  if ((protocol != 1 && protocol != 2) || requested != controlVersion)
    return DenyDataPort(ACommand, 522, std::string(RSFTPNetProtMismatch) + VersionHint(controlVersion));
  if (port < 0 || port > HighestPort)
    return DenyDataPort(ACommand, 501, Format(RSFTPParamError, CommandWord(ACommand)));
  if (port == 0) return DenyDataPort(ACommand, 501, RSFTPInvalidPort, false);
  if (!platform::IsAddressText(address, requested)) return DenyDataPort(ACommand, 501, RSFTPInvalidIP);
  if (security.NoReservedRangePORT && ReservedPort(port)) return DenyDataPort(ACommand, 504, RSFTPPORTRange);
  if (security.RequirePORTFromSameIP && !SamePeerAddress(address, context.Connection().PeerAddress()))
    return DenyDataPort(ACommand, 504, RSFTPDataPortSameIP);
  ArmActiveChannel(ACommand, address, static_cast<uint16_t>(port), controlVersion);
}

void CommandPASV(TIdCommand& ACommand) {
  if (RefusedAfterEPSVAll(ACommand)) return;
  if (FTPContext(ACommand).Connection().LocalAddress().Version == TIPVersion::IPv6)
    return DenyDataPort(ACommand, 425, RSFTPPASVOnIPv6, false);
  std::string ip;
  uint16_t port = 0;
  const TIPVersion version = FTPContext(ACommand).Connection().LocalAddress().Version;
  PreparePassiveListener(ACommand, version, ip, port);
  AnnouncePassive(ACommand, version, ip, port);
  std::replace(ip.begin(), ip.end(), '.', ',');
  ip += "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
  ACommand.Reply.SetReply(227, Format(RSFTPPassiveMode, ip));
}

void CommandSPSV(TIdCommand& ACommand) {
  if (RefusedAfterEPSVAll(ACommand)) return;
  std::string ip;
  uint16_t port = 0;
  PreparePassiveListener(ACommand, FTPContext(ACommand).Connection().LocalAddress().Version, ip, port);
  ACommand.Reply.SetReply(227, std::to_string(port));
}

void CommandEPSV(TIdCommand& ACommand) {
  TIdFTPServerContext& context = FTPContext(ACommand);
  const TIPVersion controlVersion = context.Connection().LocalAddress().Version;
  TIPVersion requested = controlVersion;
  const std::string& parameter = ACommand.UnparsedParams;
  if (!parameter.empty()) {
    const int64_t protocol = IntOrDefault(parameter, -1);
    if (protocol == -1) {
      if (SameTextASCII(TrimBlanks(parameter), "ALL")) {
        context.FEPSVAll = true;
        ACommand.Reply.SetReply(200, RSFTPEPSVAllEntered);
      } else {
        ACommand.Reply.SetReply(522, Format(RSFTPNetProtNotSup, platform::IPv6Supported() ? "(1,2)" : "(1)"));
      }
      return;
    }
    if (protocol == 1) {
      requested = TIPVersion::IPv4;
    } else if (protocol == 2) {
      if (!platform::IPv6Supported()) return ACommand.Reply.SetReply(522, Format(RSFTPNetProtNotSup, "(1)"));
      requested = TIPVersion::IPv6;
    } else {
      return ACommand.Reply.SetReply(522, std::string(RSFTPProtNotSup) + VersionHint(controlVersion));
    }
  }
  if (requested != controlVersion)
    return ACommand.Reply.SetReply(522, std::string(RSFTPNetProtMismatch) + VersionHint(controlVersion));
  std::string ip;
  uint16_t port = 0;
  PreparePassiveListener(ACommand, requested, ip, port);
  AnnouncePassive(ACommand, requested, ip, port);
  ACommand.Reply.SetReply(229, Format(RSFTPExtendedPassiveMode, "|||" + std::to_string(port) + "|"));
}

}  // namespace kobix::ftp
