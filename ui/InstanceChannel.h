#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kobix::ui {

/// How a second start of the program asks the running one to bring its window to the front: the
/// running instance listens on a local socket beside its single-instance lock; a second start
/// connects, sends "raise" and waits briefly for "ok".
class TInstanceChannel : public QObject {
  Q_OBJECT

 public:
  explicit TInstanceChannel(QString ASocketPath, QObject* AParent = nullptr);

  /// Starts listening (the running instance, which holds the lock; a socket file left behind by
  /// an instance that died is replaced). False when the socket cannot be made.
  bool Listen();

  /// Asks the instance listening at ASocketPath to raise its window. False when nothing answers
  /// within ATimeoutMs (the instance is still starting or already closing).
  static bool AskToRaise(const QString& ASocketPath, int ATimeoutMs);

 signals:
  void RaiseRequested();

 private:
  QString FSocketPath;
  QLocalServer* FServer = nullptr;
};

}  // namespace kobix::ui
