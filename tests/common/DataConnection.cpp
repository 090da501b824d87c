#include "common/DataConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace kobix::test {

namespace {

constexpr int SilenceMs = 10000;

}  // namespace

// Read by hand rather than with <regex>: compiling a regex touches the locale's shared narrowing
// cache, which sessions announcing ports on several threads at once would race on.
uint16_t AnnouncedPort(const TReply& AReply) {
  const std::string text = AReply.Text();
  const size_t open = text.find('(');
  if (open != std::string::npos) {
    const char* from = text.c_str() + open;
    unsigned port = 0, p[6] = {};
    char close = 0;
    if (std::sscanf(from, "(|||%u|%c", &port, &close) == 2 && close == ')') return static_cast<uint16_t>(port);
    if (std::sscanf(from, "(%u,%u,%u,%u,%u,%u%c", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &close) == 7 &&
        close == ')')
      return static_cast<uint16_t>(p[4] * 256 + p[5]);
  }
  throw std::runtime_error("no port in " + text);
}

platform::TSocket ConnectPassive(TFtpTestClient& AClient) {
  const TReply reply = AClient.Command("EPSV");
  if (reply.Code != 229) throw std::runtime_error(reply.Text());
  return platform::TSocket::Connect({}, false, {"127.0.0.1", AnnouncedPort(reply)}, nullptr);
}

platform::TSocket ConnectData(uint16_t APort, const std::string& AFrom) {
  return platform::TSocket::Connect({AFrom, 0}, true, {"127.0.0.1", APort, platform::TIPVersion::IPv4}, nullptr);
}

platform::TSocket OpenPassive(TFtpTestClient& AClient) {
  const TReply reply = AClient.Command("PASV");
  EXPECT_EQ(reply.Code, 227) << reply.Text();
  return ConnectData(AnnouncedPort(reply));
}

std::string ReadAll(const platform::TSocket& ASocket) {
  std::string data;
  char chunk[65536];
  for (;;) {
    if (platform::WaitReadable(ASocket.Handle(), nullptr, SilenceMs) != platform::TWaitResult::Ready)
      throw std::runtime_error("data connection silent");
    size_t count = 0;
    try {
      count = ASocket.Receive(chunk, sizeof chunk);
    } catch (const std::exception&) {
      return data;  // reset by the peer
    }
    if (count == 0) return data;
    data.append(chunk, count);
  }
}

std::string ReadSome(const platform::TSocket& ASocket, size_t ACount) {
  std::string data;
  char chunk[65536];
  while (data.size() < ACount) {
    if (platform::WaitReadable(ASocket.Handle(), nullptr, SilenceMs) != platform::TWaitResult::Ready) break;
    const size_t count = ASocket.Receive(chunk, std::min(sizeof chunk, ACount - data.size()));
    if (count == 0) break;
    data.append(chunk, count);
  }
  return data;
}

}  // namespace kobix::test
