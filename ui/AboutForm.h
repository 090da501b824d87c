#pragma once

#include "ui/DialogHost.h"

#include <QDialog>
#include <QPoint>

class QLabel;

namespace kobix::ui {

/// The maker's web page, opened by the address on the about window.
inline const QString MakerAddress = QStringLiteral("https://www.brantix.com/");

/// A small borderless picture with the program's version and the maker's address. A click on the
/// picture closes it, a drag of the picture moves it, Enter and Escape close it.
class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* AParent, IDialogHost& AHost = DesktopHost());

  /// The build's version ("1.2.3" or "1.2.3.4") as four decimal numbers joined by "."; empty when
  /// the build carries none or it is not such a version.
  static QString VersionText(const QString& ABuildVersion);

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;

 private:
  void FormCreate();
  QString GetVersionText() const;
  void Image1MouseDown(const QPoint& AScreen);
  void Image1MouseMove(const QPoint& AScreen);
  void Image1MouseUp();
  void FormMouseDown(const QPoint& AScreen);
  void FormMouseUp(const QPoint& AScreen);
  void Label1Click();

  IDialogHost& FHost;
  QPoint FSavedPos;     // the press: its offset from the window's corner (picture) or its place (form)
  QPoint FSavedWinPos;  // the window's place at a press on the picture
  bool FClicked = false;

  QLabel* Image1;
  QLabel* LabelVersion;
  QLabel* Label1;
};

/// Shows the about window modally over AParent.
void ShowAboutForm(QWidget* AParent);

}  // namespace kobix::ui
