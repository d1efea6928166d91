// The layout file is outside input: any bytes must load without a crash into at most 92 records, and the
// key table built from them must store or refuse cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "core/key_assign_table.h"
#include "core/key_layout.h"
#include "text/xml_reader.h"

namespace {

class CountingBox final : public j6::IMessageBox {
 public:
  int Show(std::u16string_view, std::u16string_view, unsigned) override {
    ++shown;
    return j6::kIdOk;
  }
  int shown = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace j6;
  std::u16string text, report;
  uint32_t flags = 0;
  CXmlReader::LoadTextFromBytes(std::span<const uint8_t>(data, size), text, report, flags);
  CXmlReader reader;
  reader.SetText(std::move(text));
  KeyLayout layout{};
  const int count = LoadKeyLayoutFromReader(reader, layout).count;
  if (count < 0 || count > kKeyCount) std::abort();
  for (int i = count; i < kKeyCount; ++i) {
    if (!(layout[i] == tagButtonPos{})) std::abort();
  }

  CountingBox box;
  CKeyAssignTable table(box);
  KeySettingBytes defaults{};
  table.BuildDefaults(layout, defaults);
  KeySettingBytes stored = defaults;
  const bool ok = table.Store(CKeyAssignTable::StoreForm::kRegistry, stored);
  if (ok != (box.shown == 0) || (!ok && stored != defaults)) std::abort();
  return 0;
}
