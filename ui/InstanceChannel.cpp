/*
 * Exchanges one line over a local socket. Listen serves each connection by reading a line and, for
 * the raise request, emitting RaiseRequested and answering ok. AskToRaise is the blocking client
 * side.
 */
#include "ui/InstanceChannel.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace kobix::ui {

namespace {

constexpr char RaiseRequest[] = "raise\n";
constexpr char RaiseAnswer[] = "ok\n";
constexpr qint64 MaxRequestLength = 64;

}  // namespace

TInstanceChannel::TInstanceChannel(QString ASocketPath, QObject* AParent)
    : QObject(AParent), FSocketPath(std::move(ASocketPath)) {}

bool TInstanceChannel::Listen() {
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(FSocketPath);
  if (!FServer->listen(FSocketPath)) return false;
  connect(FServer, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
          // A client that sends more than 64 bytes without a newline is cut off, so an unfinished
          // request cannot grow the buffer without bound.
          if (socket->bytesAvailable() > MaxRequestLength) socket->abort();
          return;
        }
        const QByteArray request = socket->readLine(MaxRequestLength);
        if (request == RaiseRequest) {
          emit RaiseRequested();
          socket->write(RaiseAnswer);
          socket->flush();
        }
        // A full line always ends the connection, whatever it said; the disconnected connection
        // then frees the socket.
        socket->disconnectFromServer();
      });
    }
  });
  return true;
}

bool TInstanceChannel::AskToRaise(const QString& ASocketPath, int ATimeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(ASocketPath);
  if (!socket.waitForConnected(ATimeoutMs)) return false;
  socket.write(RaiseRequest);
  if (!socket.waitForBytesWritten(ATimeoutMs)) return false;
  // ATimeoutMs applies to each wait separately, so the whole call can take several times that
  // long.
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(ATimeoutMs)) return false;
  return socket.readLine(MaxRequestLength) == RaiseAnswer;
}

}  // namespace kobix::ui
