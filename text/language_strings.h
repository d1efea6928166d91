// CLanguageStrings: every visible text of both programs, read once at start-up from language.xml beside the
// executable. Translating the software means replacing that one file, so there are no built-in texts: a key
// the file does not give stays empty.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/data_file_load.h"
#include "text/xml_reader.h"

namespace j6 {

// The keys in the order both programs load them. The enumerators carry the key names as the file spells
// them (letter case matters), so a lookup in code reads like the element it comes from.
#define J6_LANGUAGE_KEYS(X) \
  X(str_title)              \
  X(str_restore)            \
  X(str_config)             \
  X(str_config_msg1)        \
  X(str_version)            \
  X(str_settingdoc)         \
  X(str_docname)            \
  X(str_autopath)           \
  X(str_autoswitch)         \
  X(str_import)             \
  X(str_export)             \
  X(str_profile_title)      \
  X(str_buttondefault)      \
  X(str_buttonedit)         \
  X(str_singlecomb)         \
  X(str_macro)              \
  X(str_base)               \
  X(str_media)              \
  X(str_mouse)              \
  X(str_OK)                 \
  X(str_Cancel)             \
  X(str_Apply)              \
  X(str_Restore)            \
  X(str_singlekey)          \
  X(str_combkey)            \
  X(str_input_key)          \
  X(str_comblist)           \
  X(str_startrecord)        \
  X(str_endrecord)          \
  X(str_new)                \
  X(str_del)                \
  X(str_baseinfo)           \
  X(str_mouseinfo)          \
  X(str_macrolist)          \
  X(str_editlist)           \
  X(str_looptimes)          \
  X(str_autodelay)          \
  X(str_modifydelay)        \
  X(str_newmacro)           \
  X(str_mouse_left)         \
  X(str_mouse_right)        \
  X(str_mouse_middle)       \
  X(str_mouse_dbclick)      \
  X(str_mouse_pre)          \
  X(str_mouse_next)         \
  X(str_swap)               \
  X(str_close)              \
  X(str_lock)               \
  X(str_run)                \
  X(str_show)               \
  X(str_cut)                \
  X(str_copy)               \
  X(str_past)               \
  X(str_all)                \
  X(str_find)               \
  X(str_print)              \
  X(str_save)               \
  X(str_undo)               \
  X(str_media_info1)        \
  X(str_media_info2)        \
  X(str_players)            \
  X(str_play)               \
  X(str_stop)               \
  X(str_pre)                \
  X(str_next)               \
  X(str_voldown)            \
  X(str_volup)              \
  X(str_mute)               \
  X(str_back)               \
  X(str_forword)            \
  X(str_refresh)            \
  X(str_b_stop)             \
  X(str_search)             \
  X(str_favorites)          \
  X(str_home)               \
  X(str_mail)               \
  X(str_explorer)           \
  X(str_cal)                \
  X(str_exit)               \
  X(str_configuration)      \
  X(str_profile)            \
  X(str_comb)               \
  X(str_tip)                \
  X(str_msg1)               \
  X(str_msg4)               \
  X(str_msg4_denied)        \
  X(str_msg5)               \
  X(str_restore_title)      \
  X(str_rate_title)         \
  X(str_rate_msg)           \
  X(str_enter_clup)         \
  X(str_update_tip)         \
  X(str_update_msg)

enum class LangKey : uint8_t {
#define J6_LANGUAGE_ENUMERATOR(name) name,
  J6_LANGUAGE_KEYS(J6_LANGUAGE_ENUMERATOR)
#undef J6_LANGUAGE_ENUMERATOR
};

// Which program loads the table: the service has no Apply button and never reads str_Apply.
enum class LanguageApp : uint8_t { kConfig, kService };

class CLanguageStrings {
 public:
  static constexpr size_t kSlotCount = 93;

  // The key's element name in the file.
  static std::u16string_view KeyName(LangKey key);
  // The lookups a program makes, in order. str_new is looked up twice (with the record keys and with the
  // base functions) into its one slot, so the configuration application makes 93 lookups into 92 slots
  // and the service 92 into 91.
  static std::span<const LangKey> LoadOrder(LanguageApp app);

  // Reads and indexes the file, then fills every slot the program uses. A missing or unreadable file
  // leaves all slots empty; a file with syntax errors is used as far as it could be indexed. Returns
  // whether the file could be read.
  bool Load(const std::string& path, LanguageApp app);
  // What the last Load's parse found, and the reader's report of the last load.
  const XmlParseResult& Parsed() const { return m_parsed; }
  const std::u16string& LoadReport() const { return m_loadReport; }
  // The slots the last Load filled with a text.
  int FilledCount() const;

  // The text of `key` in the first element named `section` under the root; when that element lacks the
  // key, the search goes on in a `section` element nested inside it, and so on. Empty when none has it.
  std::u16string LookupString(std::u16string_view section, std::u16string_view key);

  const std::u16string& Text(LangKey key) const { return m_slots[static_cast<size_t>(key)]; }

 private:
  CXmlReader m_reader;  // holds the parsed file for the life of the table
  XmlParseResult m_parsed;
  std::u16string m_loadReport;
  std::array<std::u16string, kSlotCount> m_slots;
};

// The table each program fills once at start-up and its windows read afterwards.
CLanguageStrings& LanguageStrings();
inline const std::u16string& LangText(LangKey key) {
  return LanguageStrings().Text(key);
}

// language.xml in the given executable directory (with or without its trailing '/').
std::string LanguageFilePath(std::string_view exeDir);
// Loads the process-wide table from language.xml in the executable's directory, which the program passes
// in (tests pass their own). An unknown (empty) directory loads nothing rather than a language.xml from the
// working directory.
// The result counts the strings found; its fault names the file and what is wrong with it.
[[nodiscard]] DataFileLoad LoadLanguageStrings(LanguageApp app, const std::string& exeDir);

}  // namespace j6
