#pragma once

#include "ui/AdvancedSections.h"
#include "ui/DialogHost.h"

#include <memory>
#include <string>

namespace kobix::ui {

/// The FTPS group of the advanced settings dialog: the TLS mode, the certificate and key files
/// (each with a file chooser from AHost), whether anonymous sessions may stay in clear text when
/// TLS is required, and ATlsFingerprint, the SHA-256 fingerprint of the certificate in use, shown
/// read-only so a user can compare it with what a client shows. OK is refused while TLS is on and
/// the named files cannot be used as a certificate and its key.
std::unique_ptr<IAdvancedSection> NewTlsSection(IDialogHost& AHost, const std::string& ATlsFingerprint);

}  // namespace kobix::ui
