#pragma once

#include "app/serverd/ActivityPrinter.h"
#include "host/ServerHost.h"
#include "settings/PreferenceUnit.h"

#include <string>

namespace kobix::app {

/// The lines the daemon prints once the server listens: the addresses it listens on, the addresses
/// to connect to (with AQrCode followed by the QR code of the host's first one), how to log in, the
/// folders served, whether clients may write, and TLS.
void PrintStarted(TActivityPrinter& APrinter, const settings::TPreference& APreference, const host::TServerHost& AHost,
                  bool AQrCode);

/// A line naming the address, then its QR code for a phone's camera; the caller holds the printer's
/// lock.
void PrintQrCode(TActivityPrinter& APrinter, const std::string& AAddress);

/// The lines the daemon prints when it has applied the settings read again: that it did, a new
/// port that waits for the next start, and TLS.
void PrintReloaded(TActivityPrinter& APrinter, const settings::TPreference& APreference,
                   const host::TServerHost& AHost);

}  // namespace kobix::app
