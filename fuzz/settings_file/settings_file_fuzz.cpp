// A settings file for j6ctl load is outside input: any bytes must be refused or read, and what is read
// must be written out and read back to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/key_names.h"
#include "cli/settings_json.h"

namespace {

j6::KeyLayout SmallLayout() {
  j6::KeyLayout layout;
  const char* names[] = {"Esc", "A", "CapsLock", "LCtrl"};
  const uint8_t codes[] = {0x1B, 0x41, 0x14, 0xA2};
  for (size_t i = 0; i < 4; ++i) {
    layout[i].code = codes[i];
    for (const char* c = names[i]; *c != 0; ++c) layout[i].name += static_cast<char16_t>(*c);
  }
  return layout;
}

const j6::cli::KeyNames& Names() {
  static const j6::cli::KeyNames names(SmallLayout());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = std::make_unique<j6::SettingsImage>();
  if (!j6::cli::LoadSettings(text, Names(), *settings, nullptr)) return 0;
  auto again = std::make_unique<j6::SettingsImage>();
  if (!j6::cli::LoadSettings(j6::cli::DumpSettings(*settings, Names()), Names(), *again, nullptr))
    std::abort();
  if (again->keySetting != settings->keySetting || again->macroSetting != settings->macroSetting ||
      again->combSetting != settings->combSetting || again->rateSetting != settings->rateSetting ||
      again->proSettingSel != settings->proSettingSel) {
    std::abort();
  }
  return 0;
}
