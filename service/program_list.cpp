#include "service/program_list.h"

#include <filesystem>
#include <memory>
#include <string>

#include "platform/byte_order.h"
#include "platform/ini/whole_file.h"
#include "text/ascii.h"
#include "text/utf16.h"

namespace j6 {

namespace {

// The bound program of the profile at path, or nothing when the profile is not bound or its file cannot
// be read whole. Only the head is decoded: the watch needs the binding, not the settings.
std::optional<std::u16string> BoundProgram(const std::u16string& path) {
  std::error_code ec;
  const std::string file = FileSystemPath(path);
  if (std::filesystem::file_size(file, ec) < kProfileFileSize || ec) return std::nullopt;
  const auto head = ReadFileStart(file, kProfileCombinationsOffset, ec);
  if (!head || head->size() < kProfileCombinationsOffset) return std::nullopt;
  if (LoadLe32(head->data() + kProfileAutoSwitchOffset) == 0) return std::nullopt;
  std::u16string program;
  for (int unit = 0; unit < kNameUnits; ++unit) {
    const char16_t c =
        static_cast<char16_t>(LoadLe16(head->data() + kProfileProgramOffset + 2 * static_cast<size_t>(unit)));
    if (c == u'\0') break;
    program += c;
  }
  return program;
}

}  // namespace

void BuildProgramList(ProfileStore& store, ProgramList& list) {
  std::error_code ec;
  if (!std::filesystem::is_directory(FileSystemPath(store.Paths().Folder()), ec)) return;
  list = ProgramList{};
  size_t used = 0;
  for (int slot = 0; slot < kProfileSlotCount; ++slot) {
    const std::optional<std::u16string> path = store.ResolveSlot(slot);
    if (!path) continue;
    const std::optional<std::u16string> program = BoundProgram(*path);
    if (!program) continue;
    SetNameText(list[used].program, FileNameWithExtension(*program));
    list[used].profileIndex = static_cast<uint32_t>(slot);
    ++used;
  }
}

std::optional<uint32_t> FindBoundProfile(const ProgramList& list, std::u16string_view programName) {
  for (const ProgramRecord& record : list) {
    if (EqualsIgnoringAsciiCase(NameText(record.program), programName)) return record.profileIndex;
  }
  return std::nullopt;
}

bool ReadProfileSettings(const ProfileStore& store, int index, SettingsImage& settings,
                         IMessageBox& messageBox) {
  const std::u16string path = store.PathFromEntry(index, store.ReadIndexEntry(index));
  auto image = std::make_unique<tagProfileFile>();
  std::error_code ec;
  size_t bytesRead = 0;
  std::u16string problem;
  if (!ReadProfileFile(FileSystemPath(path), *image, ec, &bytesRead)) {
    problem = Utf8ToUtf16(ec.message());
  } else if (bytesRead < kProfileFileSize) {
    problem = u"the file ends after " + Widen(std::to_string(bytesRead)) + u" of " +
              Widen(std::to_string(kProfileFileSize)) + u" bytes";
  }
  if (!problem.empty()) {
    messageBox.Show(path + u": " + problem, u"J6_Setting", kMbOk | kMbIconError);
    return false;
  }
  settings.combSetting = image->combinations;
  settings.macroSetting = image->macros;
  settings.keySetting = image->keys;
  return true;
}

}  // namespace j6
