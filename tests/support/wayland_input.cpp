#include "tests/support/wayland_input.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace j6::test {

struct WaylandInput::Impl {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager = nullptr;
  zwlr_virtual_pointer_v1* pointer = nullptr;
  zwp_virtual_keyboard_v1* keyboard = nullptr;
  int width = 0, height = 0;

  ~Impl() {
    if (pointer != nullptr) zwlr_virtual_pointer_v1_destroy(pointer);
    if (keyboard != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard);
    if (pointerManager != nullptr) zwlr_virtual_pointer_manager_v1_destroy(pointerManager);
    // The keyboard manager has no destructor request: only the proxy goes.
    if (keyboardManager != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(keyboardManager));
    if (seat != nullptr) wl_seat_destroy(seat);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) wl_display_disconnect(display);
  }

  static uint32_t Now() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void Sync() const { wl_display_roundtrip(display); }
};

namespace {

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* impl = static_cast<WaylandInput::Impl*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && impl->seat == nullptr) {
    impl->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    impl->pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    impl->keyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// The keymap the compositor hands to the focused client for this keyboard: the US layout, so a key's code
// means its place, as on a real keyboard.
bool SendKeymap(zwp_virtual_keyboard_v1* keyboard) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  char* text = keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  bool sent = false;
  if (text != nullptr) {
    const size_t size = std::strlen(text) + 1;
    const int fd = ::memfd_create("j6-test-keymap", MFD_CLOEXEC);
    if (fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size)) {
      zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                     static_cast<uint32_t>(size));
      sent = true;
    }
    if (fd >= 0) ::close(fd);
    std::free(text);
  }
  if (keymap != nullptr) xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return sent;
}

}  // namespace

WaylandInput::WaylandInput(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
WaylandInput::~WaylandInput() = default;

std::unique_ptr<WaylandInput> WaylandInput::Connect(const std::string& display, int width, int height,
                                                    std::string* reason) {
  auto impl = std::make_unique<Impl>();
  impl->width = width;
  impl->height = height;
  impl->display = wl_display_connect(display.c_str());
  if (impl->display == nullptr) {
    *reason = "the Wayland display " + display + " cannot be reached";
    return nullptr;
  }
  impl->registry = wl_display_get_registry(impl->display);
  wl_registry_add_listener(impl->registry, &kRegistryListener, impl.get());
  impl->Sync();
  if (impl->seat == nullptr || impl->pointerManager == nullptr || impl->keyboardManager == nullptr) {
    *reason = "the compositor offers no virtual pointer or keyboard";
    return nullptr;
  }
  impl->pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(impl->pointerManager, impl->seat);
  impl->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(impl->keyboardManager, impl->seat);
  if (!SendKeymap(impl->keyboard)) {
    *reason = "no keymap for the virtual keyboard";
    return nullptr;
  }
  zwp_virtual_keyboard_v1_modifiers(impl->keyboard, 0, 0, 0, 0);
  impl->Sync();
  return std::unique_ptr<WaylandInput>(new WaylandInput(std::move(impl)));
}

void WaylandInput::MoveTo(int x, int y) {
  zwlr_virtual_pointer_v1_motion_absolute(m_impl->pointer, Impl::Now(), static_cast<uint32_t>(x),
                                          static_cast<uint32_t>(y), static_cast<uint32_t>(m_impl->width),
                                          static_cast<uint32_t>(m_impl->height));
  zwlr_virtual_pointer_v1_frame(m_impl->pointer);
  m_impl->Sync();
}

void WaylandInput::Press() {
  zwlr_virtual_pointer_v1_button(m_impl->pointer, Impl::Now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
  zwlr_virtual_pointer_v1_frame(m_impl->pointer);
  m_impl->Sync();
}

void WaylandInput::Release() {
  zwlr_virtual_pointer_v1_button(m_impl->pointer, Impl::Now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(m_impl->pointer);
  m_impl->Sync();
}

void WaylandInput::Click(int x, int y) {
  MoveTo(x, y);
  Press();
  Release();
}

void WaylandInput::Key(uint32_t evdevCode, bool pressed) {
  zwp_virtual_keyboard_v1_key(m_impl->keyboard, Impl::Now(), evdevCode,
                              pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  m_impl->Sync();
}

void WaylandInput::Type(uint32_t evdevCode) {
  Key(evdevCode, true);
  Key(evdevCode, false);
}

}  // namespace j6::test
