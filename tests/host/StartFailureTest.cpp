#include "host/StartFailure.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ftp/server/Errors.h"
#include "host/ServerHost.h"
#include "platform/Tls.h"

// A failed start is told by its cause, whichever layer raised it: a port the server could not
// listen on (taken, below 1024 without the capability, refused otherwise, an address that is not
// there), certificate files, a stored port that is no TCP port.

namespace kobix::host {
namespace {

using platform::TListenFailure;

TEST(StartFailureTest, TheErrorAndThePortGiveTheCause) {
  struct Row {
    const char* Name;
    std::exception_ptr Error;
    int Port;
    TStartFailureCause Cause;
  };
  const auto listen = [](TListenFailure AFailure) {
    return std::make_exception_ptr(ftp::EListenError(AFailure, "Port: Could not bind socket."));
  };
  const Row rows[] = {
      {"in use", listen(TListenFailure::lfInUse), 2121, TStartFailureCause::sfPortInUse},
      {"port 21 refused", listen(TListenFailure::lfNotPermitted), 21, TStartFailureCause::sfPrivilegedPort},
      {"port 1023 refused", listen(TListenFailure::lfNotPermitted), 1023, TStartFailureCause::sfPrivilegedPort},
      {"port 1024 refused", listen(TListenFailure::lfNotPermitted), 1024, TStartFailureCause::sfPermissionDenied},
      {"no address", listen(TListenFailure::lfAddressNotAvailable), 2121, TStartFailureCause::sfAddressNotAvailable},
      {"other listen error", listen(TListenFailure::lfOther), 2121, TStartFailureCause::sfOther},
      {"TLS files", std::make_exception_ptr(platform::ETlsError("cannot read cert.pem")), 2121,
       TStartFailureCause::sfTlsFiles},
      {"no TCP port", std::make_exception_ptr(std::out_of_range("Port 70000 is not a TCP port")), 70000,
       TStartFailureCause::sfNotATcpPort},
      {"anything else", std::make_exception_ptr(std::runtime_error("boom")), 2121, TStartFailureCause::sfOther},
  };
  for (const Row& row : rows) {
    try {
      std::rethrow_exception(row.Error);
    } catch (const std::exception& e) {
      const TStartFailure failure = StartFailureOf(e, row.Port);
      EXPECT_EQ(failure.Cause, row.Cause) << row.Name;
      EXPECT_EQ(failure.Port, row.Port) << row.Name;
      EXPECT_EQ(failure.Message, e.what()) << row.Name;
    }
  }
}

// The kind of a listen failure survives the layers between the socket and the host, which add the
// port to its text.
TEST(StartFailureTest, ARealStartOnATakenPortIsToldAsInUse) {
  settings::TPreference preference;
  preference.FPort = 0;
  TServerHost holder, host;
  ASSERT_TRUE(holder.Start(preference));
  preference.FPort = holder.BoundPort();
  try {
    host.Start(preference);
    FAIL() << "a taken port was bound";
  } catch (const std::exception& e) {
    const TStartFailure failure = StartFailureOf(e, preference.FPort);
    EXPECT_EQ(failure.Cause, TStartFailureCause::sfPortInUse) << e.what();
    EXPECT_EQ(failure.Message, "Port " + std::to_string(preference.FPort) +
                                   ": Could not bind socket. Address and port are already in use.");
  }
}

TEST(StartFailureTest, TheOfferedPortIsFree) {
  const uint16_t first = UnprivilegedPortOffer();
  ASSERT_GE(first, UnprivilegedPort);
  // Taken by a server, it is offered no more.
  settings::TPreference preference;
  preference.FPort = first;
  TServerHost holder;
  ASSERT_TRUE(holder.Start(preference));
  const uint16_t next = UnprivilegedPortOffer();
  EXPECT_NE(next, first);
  EXPECT_TRUE(next == 0 || next > UnprivilegedPort);
}

}  // namespace
}  // namespace kobix::host
