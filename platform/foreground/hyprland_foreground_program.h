// The foreground program under Hyprland: its request socket answers "activewindow" with the window's
// process id; its event socket tells when the active window changes, so the request is made only then.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foreground/foreground_source.h"
#include "platform/runtime/unix_socket.h"

namespace j6 {

// The pid of a reply to "j/activewindow": nothing for "{}" (no window is active), a reply that is not
// JSON ("Invalid" of older versions, unknown commands) or a pid that cannot be a process's.
std::optional<int> ActiveWindowPid(std::string_view replyJson);

class HyprlandForegroundProgram final : public IForegroundSource {
 public:
  // socketFolder empty finds the instance of $HYPRLAND_INSTANCE_SIGNATURE under $XDG_RUNTIME_DIR/hypr/
  // (or /tmp/hypr/ of versions before 0.40).
  explicit HyprlandForegroundProgram(std::string socketFolder = {});

  std::string_view Name() const override { return "Hyprland IPC"; }
  std::string Connect() override;
  void Disconnect() override;
  bool Connected() const override { return m_events.Valid(); }
  std::u16string ForegroundProgramName() override;

 private:
  std::optional<std::string> Request(std::string_view command) const;

  std::string m_configuredFolder;
  std::string m_folder;
  UniqueFd m_events;
  std::string m_eventBytes;
  bool m_changed = true;
  std::u16string m_name;
};

}  // namespace j6
