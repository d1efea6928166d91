// Kernel pool allocations with their tags. The pool keeps a count of live blocks per tag so a test can
// see that a driver frees what it allocates, and, like the low-resources simulation of the kernel's
// driver checker, it can be told to refuse an allocation so a driver's failure paths can be exercised.
#pragma once

#include <cstddef>
#include <cstdint>

namespace j6::wdm {

enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1 };

// Tags are four characters stored in memory order, the way pool listings print them.
constexpr uint32_t PoolTag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// Null when the pool refuses (only under simulation). The block's contents are not initialised.
void* ExAllocatePoolWithTag(POOL_TYPE type, size_t size, uint32_t tag);
void ExFreePoolWithTag(void* block, uint32_t tag);

// Live blocks carrying the tag.
int PoolBlocksInUse(uint32_t tag);

// The next allocation with this tag fails (one shot).
void SimulatePoolFailure(uint32_t tag);
// The next IoBuildDeviceIoControlRequest fails (one shot).
void SimulateIrpBuildFailure();
bool ConsumeIrpBuildFailure();

}  // namespace j6::wdm
