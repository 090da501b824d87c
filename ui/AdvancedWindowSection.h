#pragma once

#include "ui/AdvancedSections.h"

#include <memory>

namespace kobix::ui {

/// The main window's own behaviour: the tray icon, the question before closing on connected
/// clients, and the remembered size and position.
std::unique_ptr<IAdvancedSection> NewWindowSection();

}  // namespace kobix::ui
