// Keyboard layouts read through xkbcommon: one compiled from layout names (as "us" or "de"), or the X
// server's own, whose changes (another layout chosen, another group locked) it follows.
#pragma once

#include <memory>
#include <string>

#include "config/keys/key_names.h"

namespace j6 {

class XkbKeyboardLayout final : public IKeyboardLayout {
 public:
  // Nothing when xkbcommon cannot compile the layout (unknown name, no layout files installed).
  static std::unique_ptr<XkbKeyboardLayout> FromNames(const std::string& layout,
                                                      const std::string& variant = "");
  // The layout of the X server's core keyboard; nothing without a display that has the XKB extension.
  // displayName nullptr means $DISPLAY.
  static std::unique_ptr<XkbKeyboardLayout> FromXServer(const char* displayName = nullptr);

  ~XkbKeyboardLayout() override;
  XkbKeyboardLayout(const XkbKeyboardLayout&) = delete;
  XkbKeyboardLayout& operator=(const XkbKeyboardLayout&) = delete;

  char32_t KeyCharacter(uint16_t evdevCode) const override;

 private:
  struct Keymap;
  explicit XkbKeyboardLayout(std::unique_ptr<Keymap> keymap);
  std::unique_ptr<Keymap> m_keymap;
};

// The X server's layout when there is a display, otherwise US; a layout without characters when not even
// that can be compiled. Never null.
std::unique_ptr<IKeyboardLayout> DesktopKeyboardLayout();

}  // namespace j6
