#include "service/program_list.h"

#include <filesystem>
#include <memory>
#include <string>

#include "text/utf16.h"

namespace j6 {

namespace {

char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// The whole profile at path; nothing for a file that cannot be read or ends early.
std::unique_ptr<tagProfileFile> ReadWholeProfile(const std::u16string& path, std::error_code& ec) {
  auto image = std::make_unique<tagProfileFile>();
  size_t bytesRead = 0;
  if (!ReadProfileFile(FileSystemPath(path), *image, ec, &bytesRead)) return nullptr;
  if (bytesRead < kProfileFileSize) {
    ec = std::make_error_code(std::errc::io_error);
    return nullptr;
  }
  return image;
}

}  // namespace

void BuildProgramList(ProfileStore& store, ProgramList& list) {
  std::error_code ec;
  if (!std::filesystem::is_directory(FileSystemPath(store.Paths().ExeDir()), ec)) return;
  list = ProgramList{};
  size_t used = 0;
  for (int slot = 0; slot < kProfileSlotCount; ++slot) {
    const std::optional<std::u16string> path = store.ResolveSlot(slot);
    if (!path) continue;
    const auto image = ReadWholeProfile(*path, ec);
    if (!image || image->autoSwitch == 0) continue;
    SetNameText(list[used].program, FileNameWithExtension(NameText(image->program)));
    list[used].profileIndex = static_cast<uint32_t>(slot);
    ++used;
  }
}

std::optional<uint32_t> FindBoundProfile(const ProgramList& list, std::u16string_view programName) {
  for (const ProgramRecord& record : list) {
    if (EqualIgnoringAsciiCase(NameText(record.program), programName)) return record.profileIndex;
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
