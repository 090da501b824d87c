#pragma once

#include "settings/PreferenceUnit.h"
#include "ui/DialogHost.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QWidget;

namespace kobix::ui {

/// One group box of the advanced settings dialog: it builds its controls, shows the values of the
/// settings and writes them back. A new feature adds one section class and one line in
/// AdvancedSections().
class IAdvancedSection {
 public:
  virtual ~IAdvancedSection() = default;
  /// Builds the group box with its controls, as a child of AParent.
  virtual QGroupBox* Build(QWidget* AParent) = 0;
  /// Shows the values of the settings.
  virtual void Load(const settings::TPreference& APreference) = 0;
  /// The reason the values cannot be taken (shown to the user), or an empty text.
  virtual QString Check() const { return {}; }
  /// Writes the values into the settings.
  virtual void Store(settings::TPreference& APreference) const = 0;
};

/// The sections of the dialog, top to bottom. AHost gives the file chooser; ATlsFingerprint is the
/// SHA-256 fingerprint of the certificate the server uses now (empty while TLS is off).
std::vector<std::unique_ptr<IAdvancedSection>> AdvancedSections(IDialogHost& AHost, const std::string& ATlsFingerprint);

}  // namespace kobix::ui
