#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/rig.h"

namespace j6::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

}  // namespace

struct XUser::Impl {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t pidAtom = XCB_ATOM_NONE;
  xcb_atom_t nameAtom = XCB_ATOM_NONE;

  ~Impl() {
    if (connection != nullptr) xcb_disconnect(connection);
  }

  xcb_atom_t Atom(const char* name) const {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  // The property's bytes, empty when the window has none.
  std::string Property(xcb_window_t window, xcb_atom_t property) const {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 1024), nullptr);
    std::string value;
    if (reply != nullptr) {
      value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
  }

  std::string AtomName(xcb_atom_t atom) const {
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    std::string name;
    if (reply != nullptr) {
      name.assign(xcb_get_atom_name_name(reply), static_cast<size_t>(xcb_get_atom_name_name_length(reply)));
    }
    std::free(reply);
    return name;
  }

  void CollectTitles(xcb_window_t window, pid_t pid, std::vector<std::string>& titles) const {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (tree == nullptr) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      const xcb_window_t child = children[i];
      const std::string pidBytes = Property(child, pidAtom);
      uint32_t owner = 0;
      if (pidBytes.size() == 4) std::memcpy(&owner, pidBytes.data(), 4);
      if (static_cast<pid_t>(owner) == pid && PlaceOf(child, true))
        titles.push_back(Property(child, nameAtom));
      CollectTitles(child, pid, titles);
    }
    std::free(tree);
  }

  // Waits until the server has handled every request sent so far, fake input included.
  void Sync() const {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }

  void Fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0) const {
    xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME,
                        type == XCB_MOTION_NOTIFY ? root : XCB_NONE, x, y, 0);
  }

  void Walk(xcb_window_t window, pid_t pid, const std::string& title, std::optional<Place>& found) const {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (tree == nullptr) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      const xcb_window_t child = children[i];
      const std::string pidBytes = Property(child, pidAtom);
      if (pidBytes.size() == 4 && Property(child, nameAtom) == title) {
        uint32_t owner = 0;
        std::memcpy(&owner, pidBytes.data(), 4);
        found = PlaceOf(child, static_cast<pid_t>(owner) == pid);
      } else {
        Walk(child, pid, title, found);
      }
    }
    std::free(tree);
  }

  // The window's place when it is viewable and owned by the process (match), else nothing.
  std::optional<Place> PlaceOf(xcb_window_t window, bool match) const {
    if (!match) return std::nullopt;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    xcb_translate_coordinates_reply_t* where = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    std::optional<Place> place;
    if (attributes != nullptr && geometry != nullptr && where != nullptr &&
        attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
      place = Place{window, where->dst_x, where->dst_y, geometry->width, geometry->height};
    }
    std::free(attributes);
    std::free(geometry);
    std::free(where);
    return place;
  }
};

XUser::XUser(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
XUser::~XUser() = default;

std::unique_ptr<XUser> XUser::Connect(const std::string& display, std::string* reason) {
  auto impl = std::make_unique<Impl>();
  impl->connection = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(impl->connection) != 0) {
    *reason = "the X display " + display + " cannot be reached";
    return nullptr;
  }
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(impl->connection, &xcb_test_id);
  if (xtest == nullptr || xtest->present == 0) {
    *reason = "the X server has no XTest extension";
    return nullptr;
  }
  impl->root = xcb_setup_roots_iterator(xcb_get_setup(impl->connection)).data->root;
  impl->pidAtom = impl->Atom("_NET_WM_PID");
  impl->nameAtom = impl->Atom("_NET_WM_NAME");
  return std::unique_ptr<XUser>(new XUser(std::move(impl)));
}

std::optional<XUser::Place> XUser::FindWindow(pid_t pid, const std::string& title) {
  std::optional<Place> found;
  m_impl->Walk(m_impl->root, pid, title, found);
  return found;
}

std::vector<std::string> XUser::AtomNames(uint32_t window, const std::string& property) {
  const std::string bytes = m_impl->Property(window, m_impl->Atom(property.c_str()));
  std::vector<std::string> names;
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    xcb_atom_t atom = 0;
    std::memcpy(&atom, bytes.data() + at, 4);
    names.push_back(m_impl->AtomName(atom));
  }
  return names;
}

std::optional<uint32_t> XUser::WindowNamed(uint32_t window, const std::string& property) {
  const std::string bytes = m_impl->Property(window, m_impl->Atom(property.c_str()));
  if (bytes.size() != 4) return std::nullopt;
  uint32_t named = 0;
  std::memcpy(&named, bytes.data(), 4);
  return named;
}

std::vector<std::string> XUser::WindowTitles(pid_t pid) {
  std::vector<std::string> titles;
  m_impl->CollectTitles(m_impl->root, pid, titles);
  return titles;
}

std::optional<XUser::Place> XUser::AwaitWindow(pid_t pid, const std::string& title,
                                               std::chrono::milliseconds limit) {
  for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (auto place = FindWindow(pid, title)) return place;
  }
  return std::nullopt;
}

bool XUser::AwaitNoWindow(pid_t pid, const std::string& title, std::chrono::milliseconds limit) {
  for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (!FindWindow(pid, title)) return true;
  }
  return false;
}

void XUser::Click(const Place& place, int x, int y) {
  MouseDown(place, x, y);
  MouseUp();
}

void XUser::MouseDown(const Place& place, int x, int y) {
  m_impl->Fake(XCB_MOTION_NOTIFY, 0, static_cast<int16_t>(place.x + x), static_cast<int16_t>(place.y + y));
  m_impl->Fake(XCB_BUTTON_PRESS, 1);
  m_impl->Sync();
}

void XUser::MouseUp() {
  m_impl->Fake(XCB_BUTTON_RELEASE, 1);
  m_impl->Sync();
}

std::optional<uint32_t> XUser::Colour(const Place& place, int x, int y) {
  xcb_get_image_reply_t* image =
      xcb_get_image_reply(m_impl->connection,
                          xcb_get_image(m_impl->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, place.window,
                                        static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1, ~0U),
                          nullptr);
  std::optional<uint32_t> colour;
  // A window of depth 24 or 32 keeps a pixel in 32 bits, blue in the lowest byte.
  if (image != nullptr && xcb_get_image_data_length(image) >= 4) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image), 4);
    colour = pixel & 0xFFFFFFU;
  }
  std::free(image);
  return colour;
}

bool XUser::AwaitColour(const Place& place, int x, int y, uint32_t colour, std::chrono::milliseconds limit) {
  for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (Colour(place, x, y) == colour) return true;
  }
  return false;
}

std::vector<uint8_t> XUser::Pixels(const Place& place, int left, int top, int right, int bottom) {
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      m_impl->connection,
      xcb_get_image(m_impl->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, place.window, static_cast<int16_t>(left),
                    static_cast<int16_t>(top), static_cast<uint16_t>(right - left),
                    static_cast<uint16_t>(bottom - top), ~0U),
      nullptr);
  std::vector<uint8_t> pixels;
  if (image != nullptr) {
    const uint8_t* data = xcb_get_image_data(image);
    pixels.assign(data, data + xcb_get_image_data_length(image));
  }
  std::free(image);
  return pixels;
}

bool XUser::AwaitChange(const Place& place, int left, int top, int right, int bottom,
                        const std::vector<uint8_t>& before, std::chrono::milliseconds limit) {
  for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    const std::vector<uint8_t> now = Pixels(place, left, top, right, bottom);
    if (!now.empty() && now != before) return true;
  }
  return false;
}

void XUser::Press(uint8_t evdevCode) {
  // X key codes are the evdev codes moved up by 8.
  m_impl->Fake(XCB_KEY_PRESS, static_cast<uint8_t>(evdevCode + 8));
  m_impl->Sync();
}

void XUser::Release(uint8_t evdevCode) {
  m_impl->Fake(XCB_KEY_RELEASE, static_cast<uint8_t>(evdevCode + 8));
  m_impl->Sync();
}

void XUser::Type(uint8_t evdevCode) {
  Press(evdevCode);
  Release(evdevCode);
}

bool XUser::GrabKeyboard() {
  xcb_connection_t* connection = m_impl->connection;
  xcb_grab_keyboard_reply_t* reply =
      xcb_grab_keyboard_reply(connection,
                              xcb_grab_keyboard(connection, 0, m_impl->root, XCB_CURRENT_TIME,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                              nullptr);
  const bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(reply);
  return grabbed;
}

void XUser::UngrabKeyboard() {
  xcb_ungrab_keyboard(m_impl->connection, XCB_CURRENT_TIME);
  m_impl->Sync();
}

}  // namespace j6::test
