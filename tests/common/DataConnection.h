#pragma once

#include "common/FtpTestClient.h"
#include "platform/Socket.h"

#include <cstdint>
#include <string>

namespace kobix::test {

/// The port a 227 or 229 reply announces; throws when it names none.
uint16_t AnnouncedPort(const TReply& AReply);

/// Connects to a passive port on 127.0.0.1 (from the given local address).
platform::TSocket ConnectData(uint16_t APort, const std::string& AFrom = "127.0.0.1");

/// Asks for an extended passive data port (EPSV) and connects to it; throws when none is given.
platform::TSocket ConnectPassive(TFtpTestClient& AClient);

/// Sends PASV, expects 227 and connects to the announced port.
platform::TSocket OpenPassive(TFtpTestClient& AClient);

/// Everything the peer sends until it closes or resets the connection; throws when it stays
/// silent for 10 s (a hang guard).
std::string ReadAll(const platform::TSocket& ASocket);

/// Reads up to ACount bytes (less when the peer closes or stays silent for 10 s).
std::string ReadSome(const platform::TSocket& ASocket, size_t ACount);

}  // namespace kobix::test
