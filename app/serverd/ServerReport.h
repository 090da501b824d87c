#pragma once

#include "app/serverd/ActivityPrinter.h"
#include "host/ServerHost.h"
#include "settings/PreferenceUnit.h"

namespace kobix::app {

/// The lines the daemon prints once the server listens: the addresses it listens on, the addresses
/// to connect to, how to log in, the folders served, whether clients may write, and TLS.
void PrintStarted(TActivityPrinter& APrinter, const settings::TPreference& APreference, const host::TServerHost& AHost);

/// The lines the daemon prints when it has applied the settings read again: that it did, a new
/// port that waits for the next start, and TLS.
void PrintReloaded(TActivityPrinter& APrinter, const settings::TPreference& APreference,
                   const host::TServerHost& AHost);

}  // namespace kobix::app
