#pragma once

#include <string>

namespace kobix::platform {

/// Tells the service manager that started the program (systemd, for a unit of Type=notify) how the
/// service stands, through libsystemd's notification socket ($NOTIFY_SOCKET). Without one every
/// call does nothing, and a message the manager cannot take is dropped: the service goes on either
/// way. Any thread may call.

/// Whether a service manager listens: $NOTIFY_SOCKET is set.
bool ServiceManagerListens();

/// The service is up (listening), with a one-line status text for "systemctl status".
void NotifyServiceReady(const std::string& AStatus);
/// The service reads its configuration again; NotifyServiceReady follows when it is done.
void NotifyServiceReloading();
/// The service has begun to stop.
void NotifyServiceStopping();
/// A new one-line status text.
void NotifyServiceStatus(const std::string& AStatus);

}  // namespace kobix::platform
