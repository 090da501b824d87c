#pragma once

// The launcher of kobix-serverd with both streams captured lives with the other test support.
#include "common/ServerdProcess.h"
