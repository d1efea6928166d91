// Character and entity references in element text and attribute values.
#pragma once

#include <string>
#include <string_view>

namespace j6 {

// Appends text to out with &name;, &#n; and &#xh; replaced; a reference that cannot be resolved stays as
// written.
void AppendDecodedText(std::u16string& out, std::u16string_view text);
std::u16string DecodeText(std::u16string_view text);

}  // namespace j6
