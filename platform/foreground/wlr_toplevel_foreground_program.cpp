#include "platform/foreground/wlr_toplevel_foreground_program.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>

#include "text/utf16.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace j6 {

namespace {

// Version 3 only adds the parent event; the windows and their states are all in version 1.
constexpr uint32_t kManagerVersion = 3;

struct Toplevel {
  zwlr_foreign_toplevel_handle_v1* handle = nullptr;
  std::string appId, pendingAppId;
  bool activated = false, pendingActivated = false;
  bool closed = false;  // the handle is destroyed after the dispatch that told it
};

}  // namespace

struct WlrToplevelForegroundProgram::State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  zwlr_foreign_toplevel_manager_v1* manager = nullptr;
  std::list<Toplevel> toplevels;
  bool lost = false;

  ~State() {
    for (Toplevel& toplevel : toplevels) zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
    if (manager != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) wl_display_disconnect(display);
  }
};

namespace {

using State = WlrToplevelForegroundProgram::State;

void OnTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
  static_cast<Toplevel*>(data)->pendingAppId = appId != nullptr ? appId : "";
}
void OnOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
  bool activated = false;
  const auto* values = static_cast<const uint32_t*>(states->data);
  for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
    if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
  }
  static_cast<Toplevel*>(data)->pendingActivated = activated;
}
// Changes come in a group closed by done, so a window's id and state always change together.
void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
  auto* toplevel = static_cast<Toplevel*>(data);
  toplevel->appId = toplevel->pendingAppId;
  toplevel->activated = toplevel->pendingActivated;
}
void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
  static_cast<Toplevel*>(data)->closed = true;
}
void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

const zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
    OnTitle, OnAppId, OnOutput, OnOutput, OnState, OnDone, OnClosed, OnParent,
};

void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
  auto* state = static_cast<State*>(data);
  Toplevel& toplevel = state->toplevels.emplace_back();
  toplevel.handle = handle;
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, &toplevel);
}
void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
  static_cast<State*>(data)->lost = true;
}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {OnToplevel, OnFinished};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* state = static_cast<State*>(data);
  if (state->manager != nullptr ||
      std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0) {
    return;
  }
  state->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
      registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kManagerVersion)));
  zwlr_foreign_toplevel_manager_v1_add_listener(state->manager, &kManagerListener, state);
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Reads what the compositor sent without waiting, and handles it.
bool DispatchWithoutWaiting(wl_display* display) {
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  wl_display_flush(display);
  pollfd p{wl_display_get_fd(display), POLLIN, 0};
  if (::poll(&p, 1, 0) > 0) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0 && wl_display_get_error(display) == 0;
}

}  // namespace

WlrToplevelForegroundProgram::WlrToplevelForegroundProgram(std::string display)
    : m_display(std::move(display)) {}

WlrToplevelForegroundProgram::~WlrToplevelForegroundProgram() = default;

std::string WlrToplevelForegroundProgram::Connect() {
  if (Connected()) return {};
  Disconnect();
  const char* name = m_display.empty() ? std::getenv("WAYLAND_DISPLAY") : m_display.c_str();
  if (name == nullptr || *name == '\0') return "$WAYLAND_DISPLAY is not set";
  auto state = std::make_unique<State>();
  state->display = wl_display_connect(name);
  if (state->display == nullptr) return "the Wayland display " + std::string(name) + " cannot be reached";
  state->registry = wl_display_get_registry(state->display);
  wl_registry_add_listener(state->registry, &kRegistryListener, state.get());
  // The globals, then the windows the manager lists at once.
  if (wl_display_roundtrip(state->display) < 0) return "the Wayland display " + std::string(name) + " fails";
  if (state->manager == nullptr) return "the compositor lists no windows to other programs";
  if (wl_display_roundtrip(state->display) < 0) return "the Wayland display " + std::string(name) + " fails";
  m_state = std::move(state);
  return {};
}

void WlrToplevelForegroundProgram::Disconnect() {
  m_state.reset();
}

bool WlrToplevelForegroundProgram::Connected() const {
  return m_state != nullptr && !m_state->lost;
}

std::u16string WlrToplevelForegroundProgram::ForegroundProgramName() {
  if (!Connected()) return kUnknownProgram;
  if (!DispatchWithoutWaiting(m_state->display)) {
    m_state->lost = true;
    return kUnknownProgram;
  }
  std::u16string name = kUnknownProgram;
  for (auto it = m_state->toplevels.begin(); it != m_state->toplevels.end();) {
    if (it->closed) {
      zwlr_foreign_toplevel_handle_v1_destroy(it->handle);
      it = m_state->toplevels.erase(it);
      continue;
    }
    if (it->activated && !it->appId.empty() && name == kUnknownProgram) name = Utf8ToUtf16(it->appId);
    ++it;
  }
  return name;
}

}  // namespace j6
