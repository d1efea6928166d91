#include "core/device_encoding.h"

#include <algorithm>

namespace j6 {

namespace {

constexpr int kDelayStepMs = 50;
constexpr int kLongestDelayStep = 0x7F;
constexpr uint8_t kKeyReleaseBit = 0x80;

uint8_t DelayStep(int32_t delayMs) {
  return static_cast<uint8_t>(std::clamp(delayMs / kDelayStepMs, 0, kLongestDelayStep));
}

}  // namespace

MacroBlock BuildMacroBlock(const tagMacroInfo& info) {
  MacroBlock block{};
  auto loops = static_cast<uint16_t>(info.loopCount);
  if (loops == 0) loops = 1;
  block[0] = static_cast<uint8_t>(loops >> 8);
  block[1] = static_cast<uint8_t>(loops);

  const int events = std::min<int>(info.eventCount, kMacroBlockEvents);
  for (int e = 0; e < events; ++e) {
    const MacroEvent& event = info.events[e];
    uint8_t step = DelayStep(event.delay);
    if (event.direction != 0) step |= kKeyReleaseBit;
    block[2 + 2 * e] = step;
    block[3 + 2 * e] = UsageOfKey(event.keyCode);
  }
  return block;
}

bool EncodeMacro(const MacroSettingBytes& macroSetting, int recordIndex, IKeyboardWriter& writer) {
  if (recordIndex < 0 || recordIndex >= kMacroRecordCount) return false;
  return writer.WriteMacro(recordIndex + 1, BuildMacroBlock(ReadMacroInfo(macroSetting, recordIndex)));
}

CombinationBlock EncodeCombination(const tagCombKey& comb) {
  CombinationBlock block{};
  for (int i = 0; i < kCombinationKeys; ++i) block[1 + 2 * i] = UsageOfKey(comb.keys[i]);
  return block;
}

void ClearAllMacros(IKeyboardWriter& writer) {
  const MacroBlock empty{};
  for (int number = 1; number <= kMacroNumbers; ++number) writer.WriteMacro(number, empty);
}

}  // namespace j6
