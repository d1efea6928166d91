// Input into a wlroots compositor as a user's: a virtual pointer and a virtual keyboard (with the US
// layout, keys by their evdev codes) that the compositor adds to its seat like real devices, for a
// headless compositor that has none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace j6::test {

class WaylandInput {
 public:
  // display: an absolute socket path or a name; width, height: the output layout's size.
  static std::unique_ptr<WaylandInput> Connect(const std::string& display, int width, int height,
                                               std::string* reason);
  ~WaylandInput();
  WaylandInput(const WaylandInput&) = delete;
  WaylandInput& operator=(const WaylandInput&) = delete;

  // Each returns once the compositor has taken the input.
  void MoveTo(int x, int y);
  void Press();
  void Release();
  void Click(int x, int y);
  void Key(uint32_t evdevCode, bool pressed);
  void Type(uint32_t evdevCode);

  struct Impl;

 private:
  explicit WaylandInput(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace j6::test
