// A desktop program for the profile-switching test: one top-level window that names its process
// (_NET_WM_PID) and asks the window manager to bring it to the front, then stays until it is ended.
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
  int screenNumber = 0;
  xcb_connection_t* xcb = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(xcb) != 0) {
    std::fputs("j6-bound-client: no display\n", stderr);
    return 1;
  }
  xcb_ewmh_connection_t ewmh;
  if (xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(xcb, &ewmh), nullptr) == 0) return 1;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(xcb));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  xcb_screen_t* screen = screens.data;

  const xcb_window_t window = xcb_generate_id(xcb);
  xcb_create_window(xcb, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  const char title[] = "J6 bound client";
  xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof title - 1, title);
  xcb_ewmh_set_wm_pid(&ewmh, window, static_cast<uint32_t>(getpid()));
  xcb_map_window(xcb, window);
  xcb_ewmh_request_change_active_window(&ewmh, screenNumber, window, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL,
                                        XCB_CURRENT_TIME, XCB_NONE);
  xcb_flush(xcb);
  std::fputs("j6-bound-client: mapped\n", stderr);

  // Stay until ended, answering the server so the window manager sees a live client.
  while (xcb_generic_event_t* event = xcb_wait_for_event(xcb)) std::free(event);
  xcb_ewmh_connection_wipe(&ewmh);
  xcb_disconnect(xcb);
  return 0;
}
