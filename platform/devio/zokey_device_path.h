// The name under which user mode opens the bridge driver's control device, "\\.\zokey": the driver links
// its control device there, and the service, the tests and the benches open it. One spelling, in the
// driver's narrow characters and in the UTF-16 that CreateFile takes.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace j6 {

inline constexpr char kZokeyUserPathText[] = "\\\\.\\zokey";

inline constexpr std::string_view kZokeyUserPathNarrow = kZokeyUserPathText;

namespace detail {
// The name is plain ASCII, so each character widens as it stands.
inline constexpr auto kZokeyUserPathUtf16 = [] {
  std::array<char16_t, sizeof kZokeyUserPathText> wide{};
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(kZokeyUserPathText[i]);
  return wide;
}();
}  // namespace detail

inline constexpr std::u16string_view kZokeyUserPath(detail::kZokeyUserPathUtf16.data(),
                                                    detail::kZokeyUserPathUtf16.size() - 1);

}  // namespace j6
