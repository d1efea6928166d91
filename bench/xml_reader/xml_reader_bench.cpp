// Load + Parse + a walk over every element (name, text, every attribute value) for the reader, and the
// same for pugixml, tinyxml2 and libxml2 building their DOM from the same bytes in memory. The documents
// are generated: about 1 MB and 50 MB of UTF-8, and the same documents in UTF-16LE with a mark. After the
// runs a table gives MB/s of input for each parser and the reader's ratio to each.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "text/utf16.h"
#include "text/xml_reader.h"

namespace {

using j6::CXmlReader;

// A layout-and-language-like document: sections of keys with several attributes, texts with references
// and some non-ASCII, CDATA, comments and empty elements.
std::string GenerateDocument(size_t targetBytes, const char* encoding) {
  static const char* const kTexts[] = {"Escape",
                                       "Gr\xC3\xB6\xC3\x9F"
                                       "e \xC3\xA4ndern &amp; speichern",
                                       "\xE8\xA8\xAD\xE5\xAE\x9A",
                                       "Print Screen",
                                       "Volume &lt;up&gt;",
                                       "Caf\xC3\xA9 &#233; &#x4E2D;",
                                       "Macro 1 &quot;copy&quot;",
                                       "Num Lock"};
  std::string doc =
      std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<keyboard version=\"1.0\">\n";
  char line[512];
  for (unsigned section = 0; doc.size() < targetBytes; ++section) {
    std::snprintf(line, sizeof line,
                  "  <section id=\"s%u\" name=\"Section %u\">\n    <!-- keys of section %u -->\n", section,
                  section, section);
    doc += line;
    for (unsigned key = 0; key < 16; ++key) {
      const unsigned n = section * 16 + key;
      std::snprintf(line, sizeof line,
                    "    <key name=\"k%u\" vkcode=\"%02X\" x=\"%u\" y=\"%u\" w=\"36\" h=\"36\" "
                    "type=\"normal\">%s</key>\n",
                    n, n % 256, (n * 37) % 1000, (n * 11) % 400, kTexts[n % 8]);
      doc += line;
    }
    std::snprintf(
        line, sizeof line,
        "    <label lang=\"de\">%s</label>\n    <text><![CDATA[<raw> %u]]></text>\n"
        "    <group><item index=\"0\"/><item index=\"1\">Item &lt;%u&gt;</item></group>\n  </section>\n",
        kTexts[section % 8], section, section);
    doc += line;
  }
  doc += "</keyboard>\n";
  return doc;
}

std::string ToUtf16Le(const std::string& utf8) {
  const std::u16string text = j6::Utf8ToUtf16(utf8);
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

struct Document {
  std::string name;
  std::string bytes;
  bool utf16 = false;
};

const Document& GetDocument(const std::string& name) {
  static std::map<std::string, std::unique_ptr<Document>> documents;
  auto& slot = documents[name];
  if (!slot) {
    slot = std::make_unique<Document>();
    slot->name = name;
    const size_t size = name.find("50MB") != std::string::npos ? 50u << 20 : 1u << 20;
    slot->utf16 = name.find("utf16") != std::string::npos;
    slot->bytes = slot->utf16 ? ToUtf16Le(GenerateDocument(size, "UTF-16")) : GenerateDocument(size, "UTF-8");
  }
  return *slot;
}

size_t WalkJ6(const Document& document) {
  CXmlReader reader;
  std::u16string text;
  std::u16string report;
  uint32_t flags = 0;
  CXmlReader::LoadTextFromBytes(
      std::span(reinterpret_cast<const uint8_t*>(document.bytes.data()), document.bytes.size()), text, report,
      flags);
  reader.SetText(std::move(text));
  if (!reader.Parse()) std::abort();
  size_t total = 0;
  for (CXmlReader::Index i = 1; i < reader.Count(); ++i) {
    total += reader.ElementName(i).size() + reader.ElementText(i).size();
    for (const j6::XmlAttribute& attribute : reader.Attributes(i)) {
      total += attribute.name.size() + j6::DecodeText(attribute.value).size();
    }
  }
  return total;
}

void WalkPugi(const pugi::xml_node& node, size_t& total) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    total += std::strlen(child.name()) + std::strlen(child.child_value());
    for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
      total += std::strlen(a.name()) + std::strlen(a.value());
    }
    WalkPugi(child, total);
  }
}

size_t WalkPugixml(const Document& document) {
  pugi::xml_document doc;
  if (!doc.load_buffer(document.bytes.data(), document.bytes.size())) std::abort();
  size_t total = 0;
  WalkPugi(doc, total);
  return total;
}

void WalkTiny(const tinyxml2::XMLElement* parent, size_t& total) {
  for (const auto* e = parent->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    const char* text = e->GetText();
    total += std::strlen(e->Name()) + (text != nullptr ? std::strlen(text) : 0);
    for (const auto* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
      total += std::strlen(a->Name()) + std::strlen(a->Value());
    }
    WalkTiny(e, total);
  }
}

size_t WalkTinyxml2(const Document& document) {
  tinyxml2::XMLDocument doc;
  // tinyxml2 reads UTF-8 only: the UTF-16 document is converted first, and that is part of its time.
  std::string utf8;
  if (document.utf16) {
    const std::string_view units(document.bytes.data() + 2, document.bytes.size() - 2);
    std::u16string text(units.size() / 2, u'\0');
    std::memcpy(text.data(), units.data(), text.size() * 2);
    utf8 = j6::Utf16ToUtf8(text);
  }
  const std::string& bytes = document.utf16 ? utf8 : document.bytes;
  if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) std::abort();
  size_t total = 0;
  for (const auto* root = doc.FirstChildElement(); root != nullptr; root = root->NextSiblingElement()) {
    WalkTiny(root, total);
  }
  return total;
}

void WalkXml(const xmlNode* parent, size_t& total) {
  for (const xmlNode* n = parent->children; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    total += std::strlen(reinterpret_cast<const char*>(n->name));
    for (const xmlNode* t = n->children; t != nullptr; t = t->next) {
      if ((t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE) && t->content != nullptr) {
        total += std::strlen(reinterpret_cast<const char*>(t->content));
      }
    }
    for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
      total += std::strlen(reinterpret_cast<const char*>(a->name));
      if (a->children != nullptr && a->children->content != nullptr) {
        total += std::strlen(reinterpret_cast<const char*>(a->children->content));
      }
    }
    WalkXml(n, total);
  }
}

size_t WalkLibxml2(const Document& document) {
  xmlDoc* doc = xmlReadMemory(document.bytes.data(), static_cast<int>(document.bytes.size()), nullptr,
                              nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  if (doc == nullptr) std::abort();
  size_t total = 0;
  WalkXml(reinterpret_cast<const xmlNode*>(doc), total);
  xmlFreeDoc(doc);
  return total;
}

using Walker = size_t (*)(const Document&);

const std::pair<const char*, Walker> kParsers[] = {
    {"j6", WalkJ6}, {"pugixml", WalkPugixml}, {"tinyxml2", WalkTinyxml2}, {"libxml2", WalkLibxml2}};
const char* const kDocuments[] = {"utf8_1MB", "utf16le_1MB", "utf8_50MB", "utf16le_50MB"};

// Collects bytes per second of every run for the closing table, and prints as usual.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) m_rates[run.benchmark_name()] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintTable() const {
    std::printf("\n%-14s %10s %10s %10s %10s   %9s %9s %9s\n", "MB/s of input", "j6", "pugixml", "tinyxml2",
                "libxml2", "j6/pugi", "j6/tiny", "j6/libxml");
    for (const char* document : kDocuments) {
      double rates[4] = {};
      for (int p = 0; p < 4; ++p) {
        const auto found = m_rates.find(std::string(kParsers[p].first) + "/" + document);
        rates[p] = found != m_rates.end() ? found->second / 1e6 : 0;
      }
      if (rates[0] == 0) continue;
      std::printf("%-14s", document);
      for (const double rate : rates) PrintCell(rate, "%10.1f ", "%10s ");
      std::printf("  ");
      for (int p = 1; p < 4; ++p) PrintCell(rates[p] > 0 ? rates[0] / rates[p] : 0, "%8.2fx ", "%9s ");
      std::printf("\n");
    }
  }

 private:
  static void PrintCell(double value, const char* format, const char* missingFormat) {
    if (value > 0) {
      std::printf(format, value);
    } else {
      std::printf(missingFormat, "-");
    }
  }

  std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  for (const char* document : kDocuments) {
    for (const auto& [parser, walker] : kParsers) {
      auto* bench = benchmark::RegisterBenchmark(
          (std::string(parser) + "/" + document).c_str(),
          [document = std::string(document), walker = walker](benchmark::State& state) {
            const Document& doc = GetDocument(document);
            for (auto _ : state) benchmark::DoNotOptimize(walker(doc));
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.bytes.size()));
          });
      bench->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
