// The foreground program on wlroots compositors without an IPC of their own (labwc, river, Wayfire and
// others): the foreign-toplevel protocol lists the windows with their app id and tells which one is
// activated. It names no process, so the app id stands in for the program's file name, compared as a
// module name is (most programs take their executable's name as their app id).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foreground/foreground_source.h"

namespace j6 {

class WlrToplevelForegroundProgram final : public IForegroundSource {
 public:
  // display as in $WAYLAND_DISPLAY (a name in $XDG_RUNTIME_DIR or an absolute path); empty takes that.
  explicit WlrToplevelForegroundProgram(std::string display = {});
  ~WlrToplevelForegroundProgram() override;
  WlrToplevelForegroundProgram(const WlrToplevelForegroundProgram&) = delete;
  WlrToplevelForegroundProgram& operator=(const WlrToplevelForegroundProgram&) = delete;

  std::string_view Name() const override { return "wlroots foreign-toplevel list (app ids)"; }
  std::string Connect() override;
  void Disconnect() override;
  bool Connected() const override;
  // The activated window's app id; kUnknownProgram when none is activated or it has none.
  std::u16string ForegroundProgramName() override;

  struct State;

 private:
  std::string m_display;
  std::unique_ptr<State> m_state;
};

}  // namespace j6
