// What the profile page hands back to the main window when it ends with OK: the chosen slot and a copy of
// its row, which stays readable after the page and its rows are gone.
#pragma once

#include <functional>
#include <optional>

#include "core/profile_row.h"

class QWidget;

namespace j6 {

struct ProfilePageResult {
  int slot = 0;
  ProfileRow row;
};

}  // namespace j6
