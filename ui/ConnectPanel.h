#pragma once

#include "host/ConnectInfo.h"

#include <QFrame>

class QComboBox;
class QLabel;
class QPushButton;

namespace kobix::ui {

/// The connect panel below the user list: how another device reaches this server. While the
/// server runs it shows the addresses to type (the first selected), a button that copies the
/// selected one, its QR code for a phone's camera and the account to log in with; while the server
/// is stopped it says so.
class TConnectPanel : public QFrame {
  Q_OBJECT

 public:
  /// The QR code is drawn at most this wide, quiet zone included, in whole pixels per module.
  static constexpr int QrWidth = 180;

  explicit TConnectPanel(QWidget* AParent = nullptr);

  /// Shows the host's connect information. The selected address stays selected while it is still
  /// listed; otherwise the first is.
  void ShowInfo(const host::TConnectInfo& AInfo);
  /// The address the QR code shows; empty when none is listed.
  QString SelectedAddress() const;

  QComboBox* Addresses() const { return FAddresses; }
  QPushButton* CopyButton() const { return FCopy; }
  QLabel* QrCode() const { return FQrCode; }
  QLabel* Account() const { return FAccount; }
  /// The text shown instead of the rest while the server is stopped or no address is known.
  QLabel* State() const { return FState; }

 private:
  void ShowQrCode();
  void CopyAddress();

  QComboBox* FAddresses = nullptr;
  QPushButton* FCopy = nullptr;
  QLabel* FQrCode = nullptr;
  QLabel* FAccount = nullptr;
  QLabel* FState = nullptr;
};

}  // namespace kobix::ui
