#include <cstdarg>
#include <cstdio>

#include "driver/wdm/wdm.h"

namespace j6::wdm {

void DbgPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

}  // namespace j6::wdm
