#include "service/rest_memory.h"

#include <malloc.h>

namespace j6 {

bool TrimFreeHeap(size_t minimumBytes) {
  const struct mallinfo2 info = mallinfo2();
  if (info.fordblks < minimumBytes) return false;
  malloc_trim(0);
  return true;
}

}  // namespace j6
