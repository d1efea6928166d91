#include "tests/service_desktop/x_screen.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace j6::test {

XScreen::XScreen(const std::string& display) : m_connection(xcb_connect(display.c_str(), nullptr)) {
  if (!Ok()) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
  m_root = screen->root;
  m_width = screen->width_in_pixels;
  m_height = screen->height_in_pixels;
}

XScreen::~XScreen() {
  xcb_disconnect(m_connection);
}

xcb_atom_t XScreen::Atom(const char* name) {
  auto* reply = xcb_intern_atom_reply(
      m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

xcb_window_t XScreen::SelectionOwner(const char* name) {
  auto* reply =
      xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, Atom(name)), nullptr);
  const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_NONE};
  std::free(reply);
  return owner;
}

std::optional<uint32_t> XScreen::Cardinal(xcb_window_t window, xcb_atom_t property) {
  auto* reply = xcb_get_property_reply(
      m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr);
  std::optional<uint32_t> value;
  if (reply && xcb_get_property_value_length(reply) >= 4) {
    value = *static_cast<uint32_t*>(xcb_get_property_value(reply));
  }
  std::free(reply);
  return value;
}

bool XScreen::HasProperty(xcb_window_t window, xcb_atom_t property) {
  auto* reply = xcb_get_property_reply(
      m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr);
  const bool has = reply && reply->type != XCB_ATOM_NONE;
  std::free(reply);
  return has;
}

std::string XScreen::Name(xcb_window_t window) {
  auto* reply = xcb_get_property_reply(
      m_connection, xcb_get_property(m_connection, 0, window, Atom("_NET_WM_NAME"), XCB_ATOM_ANY, 0, 256),
      nullptr);
  std::string name;
  if (reply) {
    name.assign(static_cast<char*>(xcb_get_property_value(reply)),
                static_cast<size_t>(xcb_get_property_value_length(reply)));
  }
  std::free(reply);
  return name;
}

std::vector<XScreen::Window> XScreen::AllWindows() {
  std::vector<Window> windows;
  Walk(m_root, windows);
  return windows;
}

std::vector<XScreen::Window> XScreen::WindowsOf(pid_t pid) {
  const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
  std::vector<Window> found;
  for (const Window& w : AllWindows()) {
    if (Cardinal(w.id, pidAtom) == static_cast<uint32_t>(pid)) found.push_back(w);
  }
  return found;
}

std::optional<XScreen::Window> XScreen::ViewableOf(pid_t pid, int width, int height) {
  for (const Window& w : WindowsOf(pid)) {
    if (w.mapped && w.width == width && w.height == height) return w;
  }
  return std::nullopt;
}

std::vector<uint32_t> XScreen::RootPixels(int x, int y, int width, int height) {
  // The part of the rectangle on the screen; the server refuses a request that reaches beyond it.
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min(x + width, m_width);
  const int bottom = std::min(y + height, m_height);
  if (right - left != width || bottom - top != height || width <= 0 || height <= 0) return {};
  auto* image =
      xcb_get_image_reply(m_connection,
                          xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                        static_cast<int16_t>(x), static_cast<int16_t>(y),
                                        static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0U),
                          nullptr);
  std::vector<uint32_t> pixels;
  // A screen of depth 24 keeps a pixel in 32 bits, blue in the lowest byte.
  if (image != nullptr &&
      xcb_get_image_data_length(image) >= static_cast<int>(sizeof(uint32_t)) * width * height) {
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::memcpy(pixels.data(), xcb_get_image_data(image), pixels.size() * sizeof(uint32_t));
    for (uint32_t& pixel : pixels) pixel &= 0xFFFFFFU;
  }
  std::free(image);
  return pixels;
}

QImage XScreen::RootImage(int x, int y, int width, int height) {
  // What of the rectangle lies on the screen.
  const int right = std::min(x + width, m_width);
  const int bottom = std::min(y + height, m_height);
  x = std::max(x, 0);
  y = std::max(y, 0);
  width = right - x;
  height = bottom - y;
  const std::vector<uint32_t> pixels = RootPixels(x, y, width, height);
  if (pixels.empty()) return {};
  QImage image(width, height, QImage::Format_RGB32);
  for (int row = 0; row < height; ++row) {
    std::memcpy(image.scanLine(row), pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width),
                static_cast<size_t>(width) * sizeof(uint32_t));
  }
  return image;
}

void XScreen::Click(int x, int y, uint8_t button, int times) {
  xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 0);
  for (int i = 0; i < times; ++i) {
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  Sync();
}

void XScreen::Type(uint8_t evdevCode) {
  // X key codes are the evdev codes moved up by 8.
  const auto key = static_cast<uint8_t>(evdevCode + 8);
  xcb_test_fake_input(m_connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

void XScreen::Close(xcb_window_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(m_connection);
}

void XScreen::Sync() {
  std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XScreen::Walk(xcb_window_t window, std::vector<Window>& windows) {
  auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    const xcb_window_t child = children[i];
    auto* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, child), nullptr);
    auto* where = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, child, m_root, 0, 0), nullptr);
    auto* attributes = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, child), nullptr);
    if (geometry && where && attributes) {
      windows.push_back({child, window, where->dst_x, where->dst_y, geometry->width, geometry->height,
                         attributes->map_state == XCB_MAP_STATE_VIEWABLE});
    }
    std::free(geometry);
    std::free(where);
    std::free(attributes);
    Walk(child, windows);
  }
  std::free(tree);
}

}  // namespace j6::test
