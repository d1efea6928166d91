// Hive values are outside input: whatever another program or an old version left under the settings key
// must load without a crash, repair into values of the right type and size, and save back losslessly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "core/key_assign_table.h"
#include "core/settings_store.h"
#include "tests/support/doubles/memory_registry.h"

namespace {

using namespace j6;

// Reads the input as five value descriptions: a control byte (0 absent, 1 REG_BINARY, 2 REG_DWORD,
// 3 a type given by the next byte), a 24-bit length (capped a little above the largest value), a count n,
// then n data bytes that start the value; the rest of the value is zero.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint32_t Length() {
    const uint32_t length = Byte() | (Byte() << 8) | (Byte() << 16);
    return length % (kMacroSettingSize + 64);
  }
  std::vector<uint8_t> Bytes(uint32_t length) {
    std::vector<uint8_t> bytes(length, 0);
    const uint8_t given = Byte();
    for (uint32_t i = 0; i < given; ++i) {
      const uint8_t byte = Byte();
      if (i < length) bytes[i] = byte;
    }
    return bytes;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

constexpr std::string_view kNames[] = {kKeySettingName, kMacroSettingName, kCombSettingName, kRateSettingName,
                                       kProSettingSelName};
constexpr size_t kSizes[] = {kKeySettingSize, kMacroSettingSize, kCombSettingSize, kRateSettingSize,
                             kProSettingSelSize};

void Check(bool condition) {
  if (!condition) std::abort();
}

class SilentBox final : public IMessageBox {
 public:
  int Show(std::u16string_view, std::u16string_view, unsigned) override { return kIdOk; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  MemoryRegistry hive;
  if (input.Byte() & 1) hive.PutValue(kSettingsKeyPath, "Unrelated", kRegSz, {1, 2});  // the key exists
  for (std::string_view name : kNames) {
    const uint8_t control = input.Byte() % 4;
    if (control == 0) continue;
    const uint32_t type = control == 1 ? kRegBinary : control == 2 ? kRegDword : input.Byte();
    const uint32_t length = input.Length();
    hive.PutValue(kSettingsKeyPath, name, type, input.Bytes(length));
  }

  KeyLayout layout{};
  for (tagButtonPos& key : layout) key.code = input.Byte();

  SilentBox box;
  CKeyAssignTable table(box);
  auto image = std::make_unique<SettingsImage>();
  Check(LoadSettingsWithDefaults(hive, layout, *image, &table));
  Check(table.Count() <= static_cast<size_t>(kKeyCount));

  // Every value is now usable: REG_BINARY and no larger than its size.
  for (size_t i = 0; i < 5; ++i) {
    const auto value = hive.GetValue(kSettingsKeyPath, kNames[i]);
    Check(value.has_value() && value->type == kRegBinary && value->data.size() <= kSizes[i]);
  }

  table.Store(CKeyAssignTable::StoreForm::kRegistry, image->keySetting);
  Check(SaveAllSettings(hive, *image));
  auto reloaded = std::make_unique<SettingsImage>();
  Check(ReloadSettings(hive, *reloaded));
  Check(reloaded->keySetting == image->keySetting && reloaded->macroSetting == image->macroSetting &&
        reloaded->combSetting == image->combSetting && reloaded->rateSetting == image->rateSetting &&
        reloaded->proSettingSel == image->proSettingSel);
  return 0;
}
