/*
 * A null stream counts as not a terminal.
 */
#include "platform/Terminal.h"

#include <unistd.h>

namespace kobix::platform {

bool IsTerminal(std::FILE* AStream) { return AStream && isatty(fileno(AStream)) == 1; }

}  // namespace kobix::platform
