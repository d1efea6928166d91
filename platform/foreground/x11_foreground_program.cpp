#include "platform/foreground/x11_foreground_program.h"

#include <limits.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/foreground/process_program_name.h"

namespace j6 {

struct X11ForegroundProgram::Connection {
  xcb_connection_t* xcb = nullptr;
  xcb_ewmh_connection_t ewmh{};
  bool ewmhReady = false;
  bool clientIds = false;  // the server names the processes of its local clients
  int screen = 0;

  ~Connection() {
    if (ewmhReady) xcb_ewmh_connection_wipe(&ewmh);
    if (xcb != nullptr) xcb_disconnect(xcb);
  }
};

namespace {

// A process id means something only on the machine that runs the process. Clients name that machine in
// WM_CLIENT_MACHINE; a window that does not is taken to be local.
bool IsLocalClient(xcb_connection_t* xcb, xcb_window_t window) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(xcb, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 64);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(xcb, cookie, nullptr);
  if (reply == nullptr) return false;  // the window is gone
  const auto length = static_cast<size_t>(xcb_get_property_value_length(reply));
  std::string machine(static_cast<const char*>(xcb_get_property_value(reply)), length);
  std::free(reply);
  if (machine.empty()) return true;
  while (!machine.empty() && machine.back() == '\0') machine.pop_back();
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return false;
  return machine == host;
}

bool HasClientIds(xcb_connection_t* xcb) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(xcb, &xcb_res_id);
  if (extension == nullptr || extension->present == 0) return false;
  xcb_res_query_version_reply_t* version =
      xcb_res_query_version_reply(xcb, xcb_res_query_version(xcb, 1, 2), nullptr);
  // Client ids came with version 1.2.
  const bool ok = version != nullptr &&
                  (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
  std::free(version);
  return ok;
}

// The process of the client that made the window, as the server saw it connect; nothing for a client
// that came over the network, whose process the server cannot know.
std::optional<uint32_t> ClientPid(xcb_connection_t* xcb, xcb_window_t window) {
  const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  xcb_res_query_client_ids_reply_t* reply =
      xcb_res_query_client_ids_reply(xcb, xcb_res_query_client_ids(xcb, 1, &spec), nullptr);
  if (reply == nullptr) return std::nullopt;
  std::optional<uint32_t> pid;
  for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem > 0;
       xcb_res_client_id_value_next(&it)) {
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
        xcb_res_client_id_value_value_length(it.data) == 1) {
      pid = *xcb_res_client_id_value_value(it.data);
    }
  }
  std::free(reply);
  return pid;
}

std::optional<uint32_t> ForegroundPid(xcb_connection_t* xcb, xcb_ewmh_connection_t* ewmh, int screen,
                                      bool clientIds) {
  xcb_window_t active = XCB_NONE;
  if (xcb_ewmh_get_active_window_reply(ewmh, xcb_ewmh_get_active_window(ewmh, screen), &active, nullptr) ==
          0 ||
      active == XCB_NONE) {
    return std::nullopt;
  }
  if (!IsLocalClient(xcb, active)) return std::nullopt;
  uint32_t pid = 0;
  if (xcb_ewmh_get_wm_pid_reply(ewmh, xcb_ewmh_get_wm_pid(ewmh, active), &pid, nullptr) != 0) return pid;
  if (clientIds) return ClientPid(xcb, active);
  return std::nullopt;
}

}  // namespace

X11ForegroundProgram::X11ForegroundProgram(std::string display) : m_display(std::move(display)) {}

X11ForegroundProgram::~X11ForegroundProgram() = default;

std::string X11ForegroundProgram::Connect() {
  if (m_connection && xcb_connection_has_error(m_connection->xcb) != 0) m_connection.reset();
  if (m_connection) return {};
  const char* display = m_display.empty() ? std::getenv("DISPLAY") : m_display.c_str();
  if (display == nullptr || *display == '\0') return "$DISPLAY is not set";
  auto connection = std::make_unique<Connection>();
  connection->xcb = xcb_connect(display, &connection->screen);
  if (xcb_connection_has_error(connection->xcb) != 0) {
    return "the X display " + std::string(display) + " cannot be reached";
  }
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection->xcb, &connection->ewmh);
  connection->ewmhReady = xcb_ewmh_init_atoms_replies(&connection->ewmh, cookies, nullptr) != 0;
  if (!connection->ewmhReady) return "the X display " + std::string(display) + " does not answer";
  connection->clientIds = HasClientIds(connection->xcb);
  m_connection = std::move(connection);
  return {};
}

void X11ForegroundProgram::Disconnect() {
  m_connection.reset();
}

std::u16string X11ForegroundProgram::ForegroundProgramName() {
  if (!Connect().empty()) return kUnknownProgram;
  const auto pid =
      ForegroundPid(m_connection->xcb, &m_connection->ewmh, m_connection->screen, m_connection->clientIds);
  if (!pid || *pid == 0 || *pid > static_cast<uint32_t>(INT_MAX)) return kUnknownProgram;
  return ProgramNameOfProcess(static_cast<pid_t>(*pid));
}

}  // namespace j6
