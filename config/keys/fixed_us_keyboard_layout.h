// A US layout that never changes, for tests: the result of a key name does not depend on the desktop the
// test runs on.
#pragma once

#include "config/keys/key_names.h"

namespace j6 {

class FixedUsKeyboardLayout final : public IKeyboardLayout {
 public:
  char32_t KeyCharacter(uint16_t evdevCode) const override;
};

}  // namespace j6
