// A profile for the automatic switch, written where the service looks for profiles.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/profile_file.h"
#include "platform/process/user_dirs.h"
#include "tests/service/full_setup.h"
#include "text/utf16.h"

namespace j6::testing {

// Titled so, bound to the program (its path, as the service compares it), with FullSetup's keys, macros
// and combinations; in the user's profile folder as "<title>.pro".
inline bool WriteBoundProfile(const KeyLayout& layout, const std::string& title,
                              const std::u16string& program, std::error_code& ec) {
  auto profile = std::make_unique<tagProfileFile>();
  SetNameText(profile->name, Utf8ToUtf16(title));
  SetNameText(profile->program, program);
  profile->autoSwitch = 1;
  const auto settings = FullSetup(layout);
  profile->keys = settings->keySetting;
  profile->macros = settings->macroSetting;
  profile->combinations = settings->combSetting;
  const std::string profiles = UserDataDir() + "/Profile/";
  std::filesystem::create_directories(profiles);
  return WriteProfileFile(profiles + title + ".pro", *profile, ec);
}

}  // namespace j6::testing
