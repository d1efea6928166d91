#include "config/keys/xkb_keyboard_layout.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
// This header names a member "explicit".
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "keycatch/key_positions.h"

namespace j6 {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using XkbContext = std::unique_ptr<xkb_context, Deleter<xkb_context, xkb_context_unref>>;
using XkbKeymap = std::unique_ptr<xkb_keymap, Deleter<xkb_keymap, xkb_keymap_unref>>;
using XkbState = std::unique_ptr<xkb_state, Deleter<xkb_state, xkb_state_unref>>;
using XcbConnection = std::unique_ptr<xcb_connection_t, Deleter<xcb_connection_t, xcb_disconnect>>;

// A dead key is named by the spacing form of its accent, as it shows on the key.
constexpr auto kDeadKeyAccents = std::to_array<std::pair<xkb_keysym_t, char32_t>>({
    {XKB_KEY_dead_grave, U'`'},
    {XKB_KEY_dead_acute, U'\u00B4'},
    {XKB_KEY_dead_circumflex, U'^'},
    {XKB_KEY_dead_tilde, U'~'},
    {XKB_KEY_dead_macron, U'\u00AF'},
    {XKB_KEY_dead_breve, U'\u02D8'},
    {XKB_KEY_dead_abovedot, U'\u02D9'},
    {XKB_KEY_dead_diaeresis, U'\u00A8'},
    {XKB_KEY_dead_abovering, U'\u02DA'},
    {XKB_KEY_dead_doubleacute, U'\u02DD'},
    {XKB_KEY_dead_caron, U'\u02C7'},
    {XKB_KEY_dead_cedilla, U'\u00B8'},
    {XKB_KEY_dead_ogonek, U'\u02DB'},
});

char32_t CharacterOfKeysym(xkb_keysym_t keysym) {
  for (const auto& [dead, accent] : kDeadKeyAccents) {
    if (dead == keysym) return accent;
  }
  // A capital the library cannot spell as a character (it turns ß into no valid keysym) leaves the
  // character as typed.
  const char32_t capital = xkb_keysym_to_utf32(xkb_keysym_to_upper(keysym));
  return capital != 0 ? capital : xkb_keysym_to_utf32(keysym);
}

// The changes of the server's keyboard that can change what a key types.
bool SelectKeyboardChanges(xcb_connection_t* connection, uint16_t device) {
  constexpr uint16_t kEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                               XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
  constexpr uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                 XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                 XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                 XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  constexpr uint16_t kGroupParts =
      XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
  xcb_xkb_select_events_details_t details{};
  details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.affectState = kGroupParts;
  details.stateDetails = kGroupParts;
  xcb_generic_error_t* error = xcb_request_check(
      connection,
      xcb_xkb_select_events_aux_checked(connection, device, kEvents, 0, 0, kMapParts, kMapParts, &details));
  std::free(error);
  return error == nullptr;
}

// The start shared by every XKB event.
struct XkbEventHeader {
  uint8_t responseType;
  uint8_t xkbType;
  uint16_t sequence;
  xcb_timestamp_t time;
  uint8_t deviceId;
};

class NoCharacters final : public IKeyboardLayout {
 public:
  char32_t KeyCharacter(uint16_t /*evdevCode*/) const override { return 0; }
};

}  // namespace

struct XkbKeyboardLayout::Keymap {
  XkbContext context;
  XkbKeymap keymap;
  XkbState state;
  // Only for the server's layout.
  XcbConnection connection;
  int32_t device = -1;
  uint8_t xkbEventBase = 0;
  std::mutex mutex;

  bool LoadFromServer() {
    XkbKeymap fresh(
        xkb_x11_keymap_new_from_device(context.get(), connection.get(), device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!fresh) return false;
    XkbState freshState(xkb_x11_state_new_from_device(fresh.get(), connection.get(), device));
    if (!freshState) return false;
    keymap = std::move(fresh);
    state = std::move(freshState);
    return true;
  }

  // Takes in what the server said since the last question, without waiting for it.
  void FollowServer() {
    if (!connection) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get())) {
      const auto* header = reinterpret_cast<const XkbEventHeader*>(event);
      if (header->responseType == xkbEventBase && header->deviceId == device) {
        if (header->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || header->xkbType == XCB_XKB_MAP_NOTIFY) {
          LoadFromServer();
        } else if (header->xkbType == XCB_XKB_STATE_NOTIFY) {
          const auto* change = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
          xkb_state_update_mask(state.get(), change->baseMods, change->latchedMods, change->lockedMods,
                                static_cast<xkb_layout_index_t>(change->baseGroup),
                                static_cast<xkb_layout_index_t>(change->latchedGroup), change->lockedGroup);
        }
      }
      std::free(event);
    }
  }
};

XkbKeyboardLayout::XkbKeyboardLayout(std::unique_ptr<Keymap> keymap) : m_keymap(std::move(keymap)) {}

XkbKeyboardLayout::~XkbKeyboardLayout() = default;

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::FromNames(const std::string& layout,
                                                                const std::string& variant) {
  auto keymap = std::make_unique<Keymap>();
  keymap->context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!keymap->context) return nullptr;
  const xkb_rule_names names{.rules = "evdev",
                             .model = "pc105",
                             .layout = layout.c_str(),
                             .variant = variant.c_str(),
                             .options = ""};
  keymap->keymap.reset(xkb_keymap_new_from_names(keymap->context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap->keymap) return nullptr;
  keymap->state.reset(xkb_state_new(keymap->keymap.get()));
  if (!keymap->state) return nullptr;
  return std::unique_ptr<XkbKeyboardLayout>(new XkbKeyboardLayout(std::move(keymap)));
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::FromXServer(const char* displayName) {
  auto keymap = std::make_unique<Keymap>();
  keymap->connection.reset(xcb_connect(displayName, nullptr));
  if (xcb_connection_has_error(keymap->connection.get()) != 0) return nullptr;
  if (xkb_x11_setup_xkb_extension(keymap->connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                  XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                  nullptr, nullptr, &keymap->xkbEventBase, nullptr) == 0) {
    return nullptr;
  }
  keymap->device = xkb_x11_get_core_keyboard_device_id(keymap->connection.get());
  if (keymap->device < 0) return nullptr;
  keymap->context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!keymap->context) return nullptr;
  // Changes are asked for before the keymap is read, so none falls between the two.
  if (!SelectKeyboardChanges(keymap->connection.get(), static_cast<uint16_t>(keymap->device))) return nullptr;
  if (!keymap->LoadFromServer()) return nullptr;
  return std::unique_ptr<XkbKeyboardLayout>(new XkbKeyboardLayout(std::move(keymap)));
}

char32_t XkbKeyboardLayout::KeyCharacter(uint16_t evdevCode) const {
  std::lock_guard lock(m_keymap->mutex);
  m_keymap->FollowServer();
  const xkb_keycode_t key = evdevCode + kXKeycodeOffset;
  const xkb_layout_index_t group = xkb_state_key_get_layout(m_keymap->state.get(), key);
  if (group == XKB_LAYOUT_INVALID) return 0;
  const xkb_keysym_t* keysyms = nullptr;
  // Level 0: what the key types with no modifier held.
  if (xkb_keymap_key_get_syms_by_level(m_keymap->keymap.get(), key, group, 0, &keysyms) != 1) return 0;
  return CharacterOfKeysym(keysyms[0]);
}

std::unique_ptr<IKeyboardLayout> DesktopKeyboardLayout() {
  if (std::getenv("DISPLAY") != nullptr) {
    if (auto layout = XkbKeyboardLayout::FromXServer()) return layout;
  }
  if (auto layout = XkbKeyboardLayout::FromNames("us")) return layout;
  return std::make_unique<NoCharacters>();
}

}  // namespace j6
