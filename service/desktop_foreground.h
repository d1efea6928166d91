// The foreground program of the service: every source this build knows, in the order they are
// preferred, behind one selector whose choice is logged and published for the command line.
#pragma once

#include <memory>

#include "platform/foreground/foreground_selector.h"

namespace j6 {

std::unique_ptr<ForegroundSelector> MakeDesktopForeground();

}  // namespace j6
