// Writes a file's bytes as a C++ array: embed <input> <output.cpp> <namespace> <symbol>.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: embed INPUT OUTPUT NAMESPACE SYMBOL\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const std::string ns = argv[3], sym = argv[4];
  std::ostringstream out;
  out << "// Generated from " << argv[1] << "; do not edit.\n#include <cstdint>\nnamespace " << ns
      << " {\nextern const uint8_t " << sym << "[];\nextern const uint16_t " << sym
      << "_size;\nconst uint8_t " << sym << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n ";
    out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  if (bytes.empty()) out << '0';
  out << "\n};\nconst uint16_t " << sym << "_size = " << bytes.size() << ";\n}\n";
  std::ofstream o(argv[2], std::ios::binary);
  o << out.str();
  return o ? 0 : 1;
}
