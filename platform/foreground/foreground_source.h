// One way of learning the program in front on one kind of desktop (an X server, a compositor's IPC
// socket, a protocol or a bus service). The selector (foreground_selector.h) picks the first that applies
// to the session and changes when the session changes.
#pragma once

#include <string>
#include <string_view>

#include "platform/foreground/foreground_program.h"

namespace j6 {

class IForegroundSource : public IForegroundProgram {
 public:
  // What users know the source by, as status lines name it ("sway IPC").
  virtual std::string_view Name() const = 0;
  // Reaches the desktop. Empty once the source is ready; otherwise why it does not apply to this session,
  // for a log line and a status line ("$SWAYSOCK is not set"). Called again after Disconnect() or a loss.
  virtual std::string Connect() = 0;
  virtual void Disconnect() = 0;
  // False once the desktop went away (its server ended, its socket closed): the selector then chooses
  // again. Checked after each ForegroundProgramName().
  virtual bool Connected() const = 0;
};

}  // namespace j6
