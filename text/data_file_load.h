// What loading one of the data files beside the programs gave. A file that is missing, unreadable or not
// well formed has a fault: one line that names the file and what is wrong with it, for the caller's log.
// Such a file may still have given something: a language file is used as far as it could be indexed.
#pragma once

#include <string>
#include <string_view>

#include "text/xml_reader.h"

namespace j6 {

struct DataFileLoad {
  int count = 0;      // what was taken: the layout's keys, the language table's strings
  std::string fault;  // empty when the file was whole
};

// The fault of a text Parse found not well formed; empty when it is well formed.
std::string ParseFault(std::string_view path, const XmlParseResult& parsed);

}  // namespace j6
