// Writes a file's bytes as a C++ array: embed <input> <output.cpp> <namespace> <symbol>.
#include <cstdio>
#include <fstream>
#include <iterator>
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
  std::string out = "// Generated from " + std::string(argv[1]) + "; do not edit.\n";
  out += "#include <cstdint>\nnamespace " + std::string(argv[3]) + " {\n";
  out += "extern const uint8_t " + std::string(argv[4]) + "[];\n";
  out += "extern const uint16_t " + std::string(argv[4]) + "_size;\n";
  out += "const uint8_t " + std::string(argv[4]) + "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out += "\n ";
    out += " " + std::to_string(bytes[i]) + ",";
  }
  if (bytes.empty()) out += "0";
  out += "\n};\nconst uint16_t " + std::string(argv[4]) +
         "_size = " + std::to_string(bytes.size()) + ";\n}\n";
  std::ofstream o(argv[2], std::ios::binary);
  o << out;
  return o ? 0 : 1;
}
