// The layout of the keyboard's 92 programmable keys, read from ButtonPos.xml beside the executable: each
// key's code, its button rectangle on the keyboard picture and its tooltip. The order of the keys in the
// file is also the order of the default key table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings_record.h"
#include "platform/process/executable_dir.h"
#include "text/data_file_load.h"
#include "text/language_strings.h"

namespace j6 {

class CXmlReader;

struct KeyRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const KeyRect&) const = default;
};

struct tagButtonPos {
  std::u16string name;   // kept as read; nothing uses it
  uint8_t code = 0;      // the key's identity everywhere in the system
  std::u16string tip;    // tooltip of the key's button
  KeyRect rect;          // button rectangle in client pixels of the main window
  uint32_t kstatus = 0;  // kept as read, 0 or 1; nothing uses it
  bool operator==(const tagButtonPos&) const = default;
};

// Record i is the i-th "key" element of the file; records the file does not fill stay empty (code 0).
using KeyLayout = std::array<tagButtonPos, kKeyCount>;

// ButtonPos.xml in the given executable directory (with or without its trailing '/').
std::string KeyLayoutFilePath(std::string_view exeDir);

// Fills the layout from a file; the result counts the records filled: 0 when the file is missing or not
// well formed, at most 92 (further keys are ignored). Records not filled are left as they are. A file that
// is missing, broken or holds fewer than 92 keys has a fault naming it and what is wrong.
[[nodiscard]] DataFileLoad LoadKeyLayoutFile(const std::string& path, KeyLayout& layout);
// The same for a document already loaded into a reader (parsed here); the fault names path.
[[nodiscard]] DataFileLoad LoadKeyLayoutFromReader(CXmlReader& reader, KeyLayout& layout,
                                                   std::string_view path = "ButtonPos.xml");
// The layout beside the running executable; an unknown directory loads nothing.
[[nodiscard]] DataFileLoad LoadKeyLayout(KeyLayout& layout, const std::string& exeDir = ExecutableDir());

// The attribute conversions of the layout file.
uint8_t ParseKeyCode(std::u16string_view text);     // hexadecimal, low 8 bits: "1B", "0x1b", " 1C1"
KeyRect ParseKeyRect(std::u16string_view text);     // "left,top,right,bottom"; zero without three commas
uint32_t ParseKeyStatus(std::u16string_view text);  // 1 when the decimal number is exactly 1, else 0

}  // namespace j6
