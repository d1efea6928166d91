#include "core/profile_row.h"

#include "core/profile_paths.h"

namespace j6 {

ProfileRow::ProfileRow() : m_image(std::make_unique<tagProfileFile>()) {}

ProfileRow::ProfileRow(const ProfileRow& other)
    : m_image(std::make_unique<tagProfileFile>(*other.m_image)), m_path(other.m_path) {}

ProfileRow& ProfileRow::operator=(const ProfileRow& other) {
  if (this != &other) {
    *m_image = *other.m_image;
    m_path = other.m_path;
  }
  return *this;
}

void ProfileRow::Fill(const tagProfileFile& image, std::u16string path) {
  *m_image = image;
  m_path = std::move(path);
}

void ProfileRow::Clear() {
  *m_image = tagProfileFile{};
  m_path.clear();
}

std::u16string ProfileRow::Name() const {
  return FileTitle(m_path);
}

std::u16string ProfileRow::Note() const {
  return NameText(m_image->note);
}

std::u16string ProfileRow::ProgramPath() const {
  return NameText(m_image->program);
}

std::u16string ProfileRow::ProgramFileName() const {
  return FileNameWithExtension(ProgramPath());
}

bool ProfileRow::Rename(std::u16string_view name, ProfileNameProblem* problem) {
  if (problem) *problem = ProfileNameProblem::kNone;
  if (m_path.empty()) return false;
  if (name == Name()) return true;
  std::u16string path = WithFileTitle(m_path, name);
  const ProfileNameProblem found = CheckProfileName(name, path);
  if (found != ProfileNameProblem::kNone) {
    if (problem) *problem = found;
    return false;
  }
  SetNameText(m_image->name, name);
  m_path = std::move(path);
  return true;
}

void ProfileRow::SetNote(std::u16string_view note) {
  SetNameText(m_image->note, note);
}

void ProfileRow::SetProgram(std::u16string_view programPath) {
  SetNameText(m_image->program, programPath);
}

void ProfileRow::SetAutoSwitch(bool on) {
  m_image->autoSwitch = on ? 1 : 0;
}

}  // namespace j6
