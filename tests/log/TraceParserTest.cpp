/*
 * Checks how ParseTraceLine splits a raw trace line into client address, port and text, and how
 * the address helpers read and print IPv4 and IPv6 text. Each parameterised case gives the parser
 * one line and a port lookup, then compares the whole optional entry. The remaining tests call
 * ParseIPAddress, ParseIPv4 and FormatIPv4 directly.
 */
#include "log/TraceParser.h"

#include <gtest/gtest.h>

#include <map>

namespace kobix::log {
namespace {

constexpr uint32_t Client = 0xC0A80007;  // 192.168.0.7
constexpr uint32_t Other = 0x7F000001;   // 127.0.0.1
const TIPAddress IPv6Client = TIPAddress::IPv6("2001:db8::7");

// One parameter row. An empty Expected means the parser must drop the line.
struct TraceCase {
  const char* Name;
  std::string Line;
  std::optional<TTraceEntry> Expected;
};

// Lets gtest print a failing case by its Name instead of dumping the struct's bytes.
void PrintTo(const TraceCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TraceParserTest : public testing::TestWithParam<TraceCase> {};

TEST_P(TraceParserTest, ParsesLine) {
  const std::map<uint16_t, TIPAddress> peers{{50123, Client}, {4464, Other}, {65535, Other}, {50200, IPv6Client}};
  const auto lookup = [&peers](uint16_t APort) -> std::optional<TIPAddress> {
    const auto peer = peers.find(APort);
    if (peer == peers.end()) return std::nullopt;
    return peer->second;
  };

  // The whole optional is compared, so a wrongly dropped line and a line parsed into wrong fields
  // both fail here.
  EXPECT_EQ(ParseTraceLine(GetParam().Line, lookup), GetParam().Expected);
}

// Worked rows: 70000 minus 65536 leaves 4464, and -1 keeps its low sixteen bits as 65535.
// 4294971760 is 2^32 plus 4464, but a number past 32 bits counts as port 0, which the lookup does
// not know, so the line is dropped. Only a CR directly followed by an LF is removed; a lone CR, a
// lone LF and LF-then-CR stay in the text.
INSTANTIATE_TEST_SUITE_P(
    Lines, TraceParserTest,
    testing::Values(
        TraceCase{"ReceivedCommand", "192.168.0.7:50123 Recv : NOOP\r\n", TTraceEntry{Client, 50123, "Recv : NOOP"}},
        TraceCase{"StatusLine", "192.168.0.7:50123 Stat Connected.\r\n", TTraceEntry{Client, 50123, "Stat Connected."}},
        TraceCase{"TwoReplyLinesJoinedWithoutSeparator", "192.168.0.7:50123 Sent : 220-Hello\r\n220 there\r\n",
                  TTraceEntry{Client, 50123, "Sent : 220-Hello220 there"}},
        TraceCase{"BareLineFeedStays", "192.168.0.7:50123 Recv : NOOP\n", TTraceEntry{Client, 50123, "Recv : NOOP\n"}},
        TraceCase{"BareCarriageReturnStays", "192.168.0.7:50123 Recv : A\rB\r\n",
                  TTraceEntry{Client, 50123, "Recv : A\rB"}},
        TraceCase{"LineFeedBeforeCarriageReturnIsNoPair", "192.168.0.7:50123 Recv : A\n\r",
                  TTraceEntry{Client, 50123, "Recv : A\n\r"}},
        TraceCase{"ColonsInTheDataStay", "192.168.0.7:50123 Recv : PORT 1:2\r\n",
                  TTraceEntry{Client, 50123, "Recv : PORT 1:2"}},
        TraceCase{"UnknownPortIsDropped", "192.168.0.7:50124 Recv : NOOP\r\n", std::nullopt},
        TraceCase{"NoColonIsKeptWhole", "Server is up\r\n", TTraceEntry{0, 0, "Server is up"}},
        TraceCase{"NonNumberPortCountsAsZero", "::1:5000 Recv : NOOP\r\n", std::nullopt},
        TraceCase{"PortKeepsItsLowSixteenBits", "10.0.0.1:70000 Recv : NOOP\r\n",
                  TTraceEntry{Other, 4464, "Recv : NOOP"}},
        TraceCase{"NegativeNumberKeepsItsLowSixteenBits", "10.0.0.1:-1 Recv : NOOP\r\n",
                  TTraceEntry{Other, 65535, "Recv : NOOP"}},
        TraceCase{"NumberBeyondThirtyTwoBitsCountsAsZero", "10.0.0.1:4294971760 Recv : NOOP\r\n", std::nullopt},
        TraceCase{"NoSpaceAfterThePort", "10.0.0.1:50123", TTraceEntry{Client, 50123, ""}},
        TraceCase{"BracketedIPv6Client", "[2001:db8::7]:50200 Recv : EPSV\r\n",
                  TTraceEntry{IPv6Client, 50200, "Recv : EPSV"}},
        TraceCase{"BracketedNonNumberPortIsDropped", "[::1]:50123x Recv : NOOP\r\n", std::nullopt},
        TraceCase{"LatinOneTextPassesUnchanged", "192.168.0.7:50123 Recv : CWD caf\xC3\xA9\r\n",
                  TTraceEntry{Client, 50123, "Recv : CWD caf\xC3\xA9"}}),
    [](const testing::TestParamInfo<TraceCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(IPAddressTest, EitherFamilyReadsAndShowsAsItCame) {
  EXPECT_EQ(ParseIPAddress("192.168.0.7"), TIPAddress(Client));
  EXPECT_EQ(ParseIPAddress("192.168.0.7")->ToString(), "192.168.0.7");
  EXPECT_EQ(ParseIPAddress("2001:db8::7"), IPv6Client);
  EXPECT_EQ(IPv6Client.ToString(), "2001:db8::7");
  EXPECT_EQ(IPv6Client.IPv4(), 0u) << "the IPv4 view of an IPv6 client is no address";
  EXPECT_FALSE(IPv6Client.Empty());
  EXPECT_TRUE(TIPAddress().Empty());
  EXPECT_TRUE(TIPAddress(0).Empty());
  EXPECT_EQ(ParseIPAddress("host.example"), std::nullopt);
  EXPECT_EQ(ParseIPAddress(""), std::nullopt);
}

// With no lookup, every line that carries a port is dropped. A line without one still comes back
// with address and port 0.
TEST(TraceParserTest, WithoutLookupEveryPortIsUnknown) {
  EXPECT_EQ(ParseTraceLine("1.2.3.4:5 Recv : X\r\n", nullptr), std::nullopt);
  EXPECT_EQ(ParseTraceLine("plain", nullptr), (TTraceEntry{0, 0, "plain"}));
}

TEST(IPv4TextTest, FormatsMostSignificantByteFirst) {
  EXPECT_EQ(FormatIPv4(0xC0A80007), "192.168.0.7");
  EXPECT_EQ(FormatIPv4(0), "0.0.0.0");
  EXPECT_EQ(FormatIPv4(0xFFFFFFFF), "255.255.255.255");
}

// Only exactly four decimal parts of 0 to 255 are read. Extra leading zeros, a trailing space, a
// sign, empty parts and IPv6 text all give no value.
TEST(IPv4TextTest, ReadsOnlyDottedAddresses) {
  EXPECT_EQ(ParseIPv4("192.168.0.7"), 0xC0A80007u);
  EXPECT_EQ(ParseIPv4("255.255.255.255"), 0xFFFFFFFFu);
  for (const char* text :
       {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", "::1", "a.b.c.d", "1..2.3", "0001.2.3.4", "-1.2.3.4"})
    EXPECT_EQ(ParseIPv4(text), std::nullopt) << text;
}

}  // namespace
}  // namespace kobix::log
