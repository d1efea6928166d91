// The foreground program on an X11 desktop: the window manager's _NET_ACTIVE_WINDOW, that window's
// _NET_WM_PID or, for programs that set none (Xt programs), the process the X server knows for the
// window's client (the X Resource extension), then the process's executable (process_program_name.h).
#pragma once

#include <memory>
#include <string>

#include "platform/foreground/foreground_source.h"

namespace j6 {

class X11ForegroundProgram final : public IForegroundSource {
 public:
  // display as in $DISPLAY; empty takes $DISPLAY. The connection is made on first use and made again
  // after the server went away.
  explicit X11ForegroundProgram(std::string display = {});
  ~X11ForegroundProgram() override;
  X11ForegroundProgram(const X11ForegroundProgram&) = delete;
  X11ForegroundProgram& operator=(const X11ForegroundProgram&) = delete;

  // kUnknownProgram without a display, an active window, a process id on this machine or a readable
  // process of this user.
  std::u16string ForegroundProgramName() override;

  std::string_view Name() const override { return "X11"; }
  std::string Connect() override;
  void Disconnect() override;
  bool Connected() const override { return m_connection != nullptr; }

 private:
  struct Connection;
  std::string m_display;
  std::unique_ptr<Connection> m_connection;
};

}  // namespace j6
