// The configuration application's side of the service's protocol: a window the service can be told
// about, which keeps every message the service sends it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/message_window.h"

namespace j6::test {

struct ConfigWindow {
  explicit ConfigWindow(std::u16string title)
      : window(std::move(title), [this](uint32_t msg, uint64_t, int64_t lParam) {
          received.emplace_back(msg, lParam);
          return int64_t{0};
        }) {}

  // The lParam of the first such message, nothing before one came.
  std::optional<int64_t> LParamOf(uint32_t msg) const {
    for (const auto& [m, l] : received) {
      if (m == msg) return l;
    }
    return std::nullopt;
  }
  bool Received(uint32_t msg, int64_t lParam) const {
    return std::find(received.begin(), received.end(), std::pair<uint32_t, int64_t>(msg, lParam)) !=
           received.end();
  }

  std::vector<std::pair<uint32_t, int64_t>> received;
  MessageWindow window;
};

}  // namespace j6::test
