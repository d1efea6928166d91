// Writes each of its arguments after the first to the file named by the first, each ended by a NUL byte.
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ofstream out(argv[1] + std::string(".part"), std::ios::binary);
  for (int i = 2; i < argc; ++i) out << argv[i] << '\0';
  out.close();
  // Renamed into place, so a reader never sees half of it.
  return std::rename((argv[1] + std::string(".part")).c_str(), argv[1]) == 0 ? 0 : 1;
}
