#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QTextBrowser;

namespace kobix::ui {

/// The program's own manual (Korean, built into the program) in a window of its own, for desktops
/// where no browser opens the web pages of the help menu. Above it, the address that could not be
/// opened, to copy into a browser elsewhere. Not modal: the main window stays usable.
class TManualWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TManualWindow(QWidget* AParent = nullptr);

  /// Names AUnopened as the page no browser could open (nothing is named for an empty address).
  void SetUnopenedAddress(const QUrl& AUnopened);

  QTextBrowser* Browser() const { return FBrowser; }
  QLabel* AddressLabel() const { return FAddress; }

 private:
  QLabel* FAddress = nullptr;
  QTextBrowser* FBrowser = nullptr;
};

/// Shows the manual window of AOwner (made on first use, brought to the front after that), naming
/// AUnopened as the address no browser opened.
TManualWindow* ShowManualWindow(QWidget* AOwner, const QUrl& AUnopened);

}  // namespace kobix::ui
