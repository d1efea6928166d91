// The keyboard's flash: its state kept in a file, so an emulator started again comes back with what was
// last written. Every save replaces the file whole (a temporary file renamed into place), so a crash
// leaves either the old or the new state, never a mixture.
#pragma once

#include <filesystem>
#include <string>

#include "emulator/keyboard_state.h"

namespace j6::emulator {

class KeyboardFlash {
 public:
  explicit KeyboardFlash(std::filesystem::path path) : m_path(std::move(path)) {}

  struct LoadResult {
    KeyboardState state;
    // Empty when the file held a good record or did not exist yet; otherwise why the factory state was
    // taken instead. A damaged file is kept beside the state file, renamed "<name>.corrupt".
    std::string warning;
    // Set when the file exists but cannot be read at all; the caller must not go on, as its next save
    // would replace a state that may be perfectly good.
    std::string error;
    bool existed = false;  // a file was there (good or not)
  };
  LoadResult Load() const;

  // False with *error when the state could not be stored; the file then still holds the previous state.
  bool Save(const KeyboardState& state, std::string* error = nullptr) const;

  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace j6::emulator
