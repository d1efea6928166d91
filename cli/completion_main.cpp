// j6ctl-completion SHELL LAYOUT_FOLDER OUTPUT: writes j6ctl's completion script for bash, zsh or fish, with
// the key names of the layout file in LAYOUT_FOLDER. Run while building; not installed.
#include <fstream>
#include <iostream>
#include <string>

#include "cli/completion.h"
#include "cli/key_names.h"
#include "core/key_layout.h"

int main(int argc, char** argv) {
  using namespace j6;
  const auto shell = argc == 4 ? cli::ShellNamed(argv[1]) : std::nullopt;
  if (!shell) {
    std::cerr << "usage: j6ctl-completion bash|zsh|fish LAYOUT_FOLDER OUTPUT\n";
    return 2;
  }
  KeyLayout layout;
  if (const DataFileLoad load = LoadKeyLayout(layout, argv[2]); load.count != kKeyCount) {
    std::cerr << "j6ctl-completion: " << load.fault << '\n';
    return 1;
  }
  const cli::KeyNames names(layout);
  std::vector<std::string> keys = names.LayoutNames();
  for (const std::string& extra : cli::KeyNames::ExtraNames()) keys.push_back(extra);
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << cli::CompletionScript(*shell, keys);
  out.close();
  if (!out) {
    std::cerr << "j6ctl-completion: " << argv[3] << " cannot be written\n";
    return 1;
  }
  return 0;
}
