// A profile file is outside input: it can be imported from anywhere. Any bytes must decode, every byte of
// a whole record must survive a write, and the store must load the file as the main window and the profile
// page do without fault.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/key_assign_table.h"
#include "core/key_layout.h"
#include "core/profile_file.h"
#include "core/profile_row.h"
#include "core/profile_store.h"
#include "core/settings_store.h"
#include "platform/message_box.h"
#include "text/utf16.h"

namespace {

class SilentMessageBox final : public j6::IMessageBox {
 public:
  int Show(std::u16string_view, std::u16string_view, unsigned) override { return 1; }
};

j6::KeyLayout Layout() {
  j6::KeyLayout layout;
  for (int i = 0; i < j6::kKeyCount; ++i) layout[i].code = static_cast<uint8_t>(200 - i);
  return layout;
}

// One folder per process, so parallel fuzzing jobs do not share files; it goes when the process ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    m_path = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") /
             ("j6-profile-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_path / "Profile");
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

const std::filesystem::path& Folder() {
  static const ScratchFolder folder;
  return folder.Path();
}

j6::CKeyAssignTable& keyTableForRows() {
  static SilentMessageBox box;
  static j6::CKeyAssignTable table(box);
  return table;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  auto decoded = std::make_unique<j6::tagProfileFile>();
  j6::DecodeProfileFile(bytes, *decoded);

  // Encoding gives back the bytes that were read, and decoding that gives the same record.
  std::vector<uint8_t> encoded(j6::kProfileFileSize);
  j6::EncodeProfileFile(*decoded, std::span<uint8_t, j6::kProfileFileSize>(encoded));
  const size_t kept = std::min(size, j6::kProfileFileSize);
  Check(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept), encoded.begin()));
  Check(std::all_of(encoded.begin() + static_cast<std::ptrdiff_t>(kept), encoded.end(),
                    [](uint8_t b) { return b == 0; }));
  auto again = std::make_unique<j6::tagProfileFile>();
  j6::DecodeProfileFile(encoded, *again);
  Check(*again == *decoded);

  // Through the store, from a file on disk: slot 1's default file, which the profile page reads too.
  const std::filesystem::path file = Folder() / "Profile" / "Profile 1.pro";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  static const j6::KeyLayout layout = Layout();
  SilentMessageBox box;
  j6::ProfileStore store(j6::ProfilePaths(Folder().string(), u"Profile"), layout, &box);
  const std::u16string path = j6::Utf8ToUtf16(file.string());

  j6::ProfileRow row;
  Check(store.ImportRow(row, path));
  Check(row.Image() == *decoded);
  Check(row.Path() == path);
  (void)row.Name();
  (void)row.Note();
  (void)row.ProgramFileName();

  j6::ProfileRow slotRow;
  store.LoadRow(0, slotRow, keyTableForRows());
  Check(slotRow.Path() == path);

  auto settings = std::make_unique<j6::SettingsImage>();
  j6::CKeyAssignTable keyTable(box);
  j6::CurrentProfile current;
  Check(store.LoadCurrent(path, current, *settings, keyTable));
  Check(settings->combSetting == decoded->combinations);
  Check(settings->macroSetting == decoded->macros);
  return 0;
}
