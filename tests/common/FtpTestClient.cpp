#include "common/FtpTestClient.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kobix::test {

TFtpTestClient::TFtpTestClient(uint16_t APort, const std::string& AHost, int ATimeoutMs, const std::string& AFrom)
    : FTimeoutMs(ATimeoutMs) {
  const auto version = AHost.find(':') != std::string::npos ? platform::TIPVersion::IPv6 : platform::TIPVersion::IPv4;
  FSocket = platform::TSocket::Connect({AFrom, 0, version}, !AFrom.empty(), {AHost, APort, version}, nullptr);
}

std::unique_ptr<TFtpTestClient> TFtpTestClient::LoggedIn(uint16_t APort, const std::string& AUser,
                                                         const std::string& APassword) {
  auto client = std::make_unique<TFtpTestClient>(APort);
  EXPECT_EQ(client->ReadReply().Code, 220);
  client->LogIn(AUser, APassword);
  return client;
}

bool TFtpTestClient::LogIn(const std::string& AUser, const std::string& APassword) {
  const TReply user = Command("USER " + AUser);
  EXPECT_EQ(user.Code, 331) << user.Text();
  const TReply password = Command("PASS " + APassword);
  EXPECT_EQ(password.Code, 230) << password.Text();
  return user.Code == 331 && password.Code == 230;
}

bool TFtpTestClient::ClosedByServer() {
  try {
    for (;;) FReplies.Receive(Receiver());
  } catch (const std::exception&) {
    return FClosed;
  }
}

bool TFtpTestClient::Silent(int AMilliseconds) {
  if (!FReplies.Empty()) return false;
  return platform::WaitReadable(FSocket.Handle(), nullptr, AMilliseconds) == platform::TWaitResult::Timeout;
}

void TFtpTestClient::Receive(std::string& ABuffer) {
  if (platform::WaitReadable(FSocket.Handle(), nullptr, FTimeoutMs) == platform::TWaitResult::Timeout)
    throw std::runtime_error("no answer from the server; buffered: " + ABuffer);
  char chunk[65536];
  size_t received = 0;
  try {
    received = FSocket.Receive(chunk, sizeof chunk);
  } catch (const std::exception&) {
    FClosed = true;
    throw;
  }
  if (received == 0) {
    FClosed = true;
    throw std::runtime_error("connection closed by the server; buffered: " + ABuffer);
  }
  ABuffer.append(chunk, received);
}

}  // namespace kobix::test
