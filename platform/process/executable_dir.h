// Every data file, skin and profile is found beside the running program, as on the original system.
#pragma once

#include <string>

namespace j6 {

// The directory of the running executable with a trailing '/', or empty when /proc/self/exe cannot be
// read.
std::string ExecutableDir();

}  // namespace j6
