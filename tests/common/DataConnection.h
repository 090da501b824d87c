#pragma once

#include "common/FtpTestClient.h"
#include "platform/Socket.h"

#include <cstdint>
#include <string>

namespace kobix::test {

/// The port a 227 or 229 reply announces; throws when it names none.
uint16_t AnnouncedPort(const TReply& AReply);

/// Asks for an extended passive data port and connects to it.
platform::TSocket ConnectPassive(TFtpTestClient& AClient);

/// Everything the peer sends until it closes or resets the connection; throws when it stays
/// silent for 10 s (a hang guard).
std::string ReadAll(const platform::TSocket& ASocket);

/// Reads up to ACount bytes (less when the peer closes or stays silent for 10 s).
std::string ReadSome(const platform::TSocket& ASocket, size_t ACount);

}  // namespace kobix::test
