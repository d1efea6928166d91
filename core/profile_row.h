// ProfileRow: one slot as the profile page holds it, the complete image of the slot's file and the file's
// path. What the row shows is derived from the two: the name is the file's title (not the stored name
// field), the note, program and automatic-switching flag are the image's fields. Edits change the image in
// place; nothing reaches the disk until the row is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/profile_file.h"
#include "core/profile_paths.h"

namespace j6 {

class ProfileRow {
 public:
  ProfileRow();
  ProfileRow(const ProfileRow& other);
  ProfileRow& operator=(const ProfileRow& other);

  // The row now refers to path and holds image.
  void Fill(const tagProfileFile& image, std::u16string path);
  // Back to the empty row: no path, all-zero image.
  void Clear();

  const tagProfileFile& Image() const { return *m_image; }
  const std::u16string& Path() const { return m_path; }
  bool Empty() const { return m_path.empty(); }
  std::u16string Name() const;
  std::u16string Note() const;
  std::u16string ProgramPath() const;
  std::u16string ProgramFileName() const;
  uint32_t AutoSwitch() const { return m_image->autoSwitch; }

  // A new name goes into the name field and becomes the file's title in the same folder with the same
  // extension; the old file stays on disk. A name the file or the index could not take (see
  // CheckProfileName) is refused, as is a rename of a row without a file; false then, nothing changes and
  // *problem (when given) says why.
  bool Rename(std::u16string_view name, ProfileNameProblem* problem = nullptr);
  void SetNote(std::u16string_view note);
  void SetProgram(std::u16string_view programPath);
  void SetAutoSwitch(bool on);

 private:
  std::unique_ptr<tagProfileFile> m_image;  // 185 KB: kept off the stack
  std::u16string m_path;
};

}  // namespace j6
