#pragma once

class QUrl;

namespace kobix::ui {

/// Whether the desktop knows a program to open AUrl with. Qt opens addresses through xdg-open,
/// which reports success as soon as it starts, also when it then finds no browser; so where the
/// desktop's registry of handlers (xdg-mime) is there, it is asked first. False only when it names
/// no handler for the address's scheme and no browser is named by BROWSER or found on the PATH;
/// true whenever that cannot be told.
bool BrowserKnownFor(const QUrl& AUrl);

}  // namespace kobix::ui
