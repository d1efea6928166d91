// Data files are outside input: any bytes must load, parse and be walked without a crash, an
// out-of-bounds read or an endless loop, and the index must always be a proper tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "text/xml_reader.h"

namespace {

using namespace j6;
using Index = CXmlReader::Index;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Every element is linked exactly once below the document, sibling lists agree with parents, and
// every offset lies inside the text.
void CheckIndex(const CXmlReader& reader) {
  const uint32_t count = reader.Count();
  std::vector<bool> seen(count, false);
  std::vector<Index> parents = {0};
  uint32_t linked = 0;
  while (!parents.empty()) {
    const Index parent = parents.back();
    parents.pop_back();
    for (Index e = reader.Element(parent)->firstChild; e != 0; e = reader.Element(e)->nextSibling) {
      Require(e < count && !seen[e]);
      seen[e] = true;
      ++linked;
      const tagXmlElement& entry = *reader.Element(e);
      Require(entry.parent == parent);
      Require(uint64_t{entry.start} + entry.length <= reader.Text().size());
      Require(reader.StartTagLength(e) + reader.EndTagLength(e) <= entry.length);
      parents.push_back(e);
    }
  }
  Require(linked + 1 == count);
}

void Walk(CXmlReader& reader) {
  size_t total = 0;
  for (Index i = 1; i < reader.Count(); ++i) {
    total += reader.ElementName(i).size() + reader.ElementText(i).size();
    for (const XmlAttribute& attribute : reader.Attributes(i)) {
      total += DecodeText(attribute.value).size() + reader.Attribute(i, attribute.name).size();
    }
  }
  // The cursor: top-level elements, then down the first children as far as they go, reading on the way.
  reader.Rewind();
  uint32_t moves = 0;
  while (reader.NextElement()) Require(++moves < reader.Count() + 1);
  reader.Rewind();
  moves = 0;
  while (reader.NextChild()) {
    total += reader.ChildText().size() + reader.ChildAttribute(u"a").size();
    reader.EnterChild();
    Require(++moves < reader.Count() + 1);
  }
  reader.Rewind();
  while (reader.NextChild(u"a")) Require(++moves < 2 * reader.Count() + 2);
  (void)total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CXmlReader reader;
  std::u16string text;
  std::u16string report;
  uint32_t flags = 0;
  Require(CXmlReader::LoadTextFromBytes(std::span(data, size), text, report, flags));
  Require(!report.empty());
  reader.SetText(std::move(text));
  reader.Parse();
  Require(reader.Count() >= 1);
  CheckIndex(reader);
  Walk(reader);
  return 0;
}
