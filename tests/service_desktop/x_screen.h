// What the service's desktop tests read from a real X server: windows by the process that owns them,
// selection owners, and the pixels the screen shows (read from the root window, so what a user sees,
// whichever client drew it), with the mouse through the X server's test extension.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace j6::test {

class XScreen {
 public:
  explicit XScreen(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool Ok() const { return xcb_connection_has_error(m_connection) == 0; }
  xcb_window_t Root() const { return m_root; }

  xcb_atom_t Atom(const char* name);
  // The client that owns the selection now, or XCB_NONE.
  xcb_window_t SelectionOwner(const char* name);
  std::optional<uint32_t> Cardinal(xcb_window_t window, xcb_atom_t property);
  bool HasProperty(xcb_window_t window, xcb_atom_t property);
  // The window's _NET_WM_NAME, empty when it has none.
  std::string Name(xcb_window_t window);

  struct Window {
    xcb_window_t id;
    xcb_window_t parent;
    int x, y, width, height;  // x and y on the root
    bool mapped;              // viewable: mapped, and so are its ancestors
  };
  // Every window under the root, depth first.
  std::vector<Window> AllWindows();
  // Those that carry the process's _NET_WM_PID.
  std::vector<Window> WindowsOf(pid_t pid);
  // The viewable window of the process with this size, if there is one.
  std::optional<Window> ViewableOf(pid_t pid, int width, int height);

  // What the screen shows in the rectangle (root coordinates), as 0xRRGGBB a row after the other; empty
  // when it cannot be read.
  std::vector<uint32_t> RootPixels(int x, int y, int width, int height);
  // The part of the rectangle that lies on the screen, as an image.
  QImage RootImage(int x, int y, int width, int height);

  void Click(int x, int y, uint8_t button, int times = 1);
  // A key pressed and released, by its evdev code.
  void Type(uint8_t evdevCode);
  // Asks the window to close, as its close button does.
  void Close(xcb_window_t window);
  // Waits until the server has handled every request sent so far, fake input included.
  void Sync();

 private:
  void Walk(xcb_window_t window, std::vector<Window>& windows);

  xcb_connection_t* m_connection;
  xcb_window_t m_root = 0;
  int m_width = 0;
  int m_height = 0;
};

}  // namespace j6::test
