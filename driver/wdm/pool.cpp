#include "driver/wdm/pool.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "platform/log/log.h"

namespace j6::wdm {
namespace {

struct PoolState {
  std::mutex lock;
  std::map<void*, uint32_t> blocks;
  std::multiset<uint32_t> failTags;
  bool failIrpBuild = false;
};

PoolState& Pool() {
  static PoolState pool;
  return pool;
}

}  // namespace

void* ExAllocatePoolWithTag(POOL_TYPE /*type*/, size_t size, uint32_t tag) {
  PoolState& pool = Pool();
  std::lock_guard guard(pool.lock);
  if (auto it = pool.failTags.find(tag); it != pool.failTags.end()) {
    pool.failTags.erase(it);
    return nullptr;
  }
  void* block = ::operator new (size == 0 ? 1 : size, std::align_val_t{16});
  pool.blocks.emplace(block, tag);
  return block;
}

void ExFreePoolWithTag(void* block, uint32_t tag) {
  if (block == nullptr) return;
  PoolState& pool = Pool();
  {
    std::lock_guard guard(pool.lock);
    auto it = pool.blocks.find(block);
    if (it == pool.blocks.end() || it->second != tag) {
      // The kernel stops the machine here; a test run must stop just as loudly.
      log::Error("wdm: freeing a pool block that is not allocated with this tag");
      std::abort();
    }
    pool.blocks.erase(it);
  }
  ::operator delete (block, std::align_val_t{16});
}

int PoolBlocksInUse(uint32_t tag) {
  PoolState& pool = Pool();
  std::lock_guard guard(pool.lock);
  int count = 0;
  for (const auto& [block, blockTag] : pool.blocks) count += blockTag == tag ? 1 : 0;
  return count;
}

void SimulatePoolFailure(uint32_t tag) {
  PoolState& pool = Pool();
  std::lock_guard guard(pool.lock);
  pool.failTags.insert(tag);
}

void SimulateIrpBuildFailure() {
  PoolState& pool = Pool();
  std::lock_guard guard(pool.lock);
  pool.failIrpBuild = true;
}

bool ConsumeIrpBuildFailure() {
  PoolState& pool = Pool();
  std::lock_guard guard(pool.lock);
  const bool fail = pool.failIrpBuild;
  pool.failIrpBuild = false;
  return fail;
}

}  // namespace j6::wdm
