#include "text/data_file_load.h"

#include "text/utf16.h"

namespace j6 {

std::string ParseFault(std::string_view path, const XmlParseResult& parsed) {
  if (parsed) return {};
  return std::string(path) + ": not well formed at offset " + std::to_string(parsed.offset) + ": " +
         Utf16ToUtf8(parsed.description);
}

}  // namespace j6
