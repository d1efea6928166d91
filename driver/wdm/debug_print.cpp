#include <cstdarg>

#include "driver/wdm/wdm.h"
#include "platform/log/log.h"

namespace j6::wdm {

void DbgPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log::WriteV(log::Level::kInfo, format, args);
  va_end(args);
}

}  // namespace j6::wdm
