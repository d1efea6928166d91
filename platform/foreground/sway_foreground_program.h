// The foreground program under sway: the compositor's IPC socket ($SWAYSOCK, or $I3SOCK where it leads to
// sway) names the process of the focused window, native or XWayland. Window and workspace events arrive
// on a second connection; the tree is asked for again only after one came, so a quiet desktop costs one
// empty read per watch tick.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foreground/foreground_source.h"
#include "platform/runtime/unix_socket.h"

namespace j6 {

// The process id of the focused window in a reply to GET_TREE; nothing when a workspace or an output has
// the focus, or the reply is not a tree.
std::optional<int> FocusedPidInTree(std::string_view treeJson);

class SwayForegroundProgram final : public IForegroundSource {
 public:
  // socketPath empty takes $SWAYSOCK, then $I3SOCK.
  explicit SwayForegroundProgram(std::string socketPath = {});

  std::string_view Name() const override { return "sway IPC"; }
  std::string Connect() override;
  void Disconnect() override;
  bool Connected() const override { return m_events.Valid(); }
  std::u16string ForegroundProgramName() override;

 private:
  std::string ConnectTo(const std::string& path);

  std::string m_socketPath;
  UniqueFd m_commands;
  UniqueFd m_events;
  std::string m_eventBytes;  // a part of an event still to come
  bool m_changed = true;     // the tree is to be read again
  std::u16string m_name;
};

}  // namespace j6
