#include "platform/ServiceManager.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>
#include <ctime>

namespace kobix::platform {

namespace {

// sd_notify reads $NOTIFY_SOCKET at every call and leaves it set (0), so later calls reach the
// manager too. Its result is not needed: a manager that is gone cannot be told anything.
void Send(const std::string& AMessage) { [[maybe_unused]] const int sent = sd_notify(0, AMessage.c_str()); }

// A status text is one line of the message; a line break would start a field of its own.
std::string OneLine(std::string AText) {
  for (char& c : AText)
    if (c == '\n' || c == '\r') c = ' ';
  return AText;
}

// CLOCK_MONOTONIC in microseconds: systemd from version 253 on (Type=notify-reload) takes a reload
// as begun only when RELOADING=1 carries the time it began; earlier versions ignore the field.
std::string MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::to_string(static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
}

}  // namespace

bool ServiceManagerListens() { return std::getenv("NOTIFY_SOCKET") != nullptr; }

void NotifyServiceReady(const std::string& AStatus) { Send("READY=1\nSTATUS=" + OneLine(AStatus)); }

void NotifyServiceReloading() { Send("RELOADING=1\nMONOTONIC_USEC=" + MonotonicMicroseconds()); }

void NotifyServiceStopping() { Send("STOPPING=1"); }

void NotifyServiceStatus(const std::string& AStatus) { Send("STATUS=" + OneLine(AStatus)); }

}  // namespace kobix::platform
