// Draws the screen the calculator shows with its default results, as SVG:
//   screen_picture [FILE]     (standard output when no file is named)
#include <fstream>
#include <iostream>
#include <string>

#include "tools/screen_svg.hpp"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: screen_picture [FILE]\n";
    return 2;
  }
  const std::string picture = tools::frameToSvg(tools::firstResultScreen());
  if (argc == 1) {
    std::cout << picture;
    return std::cout.flush() ? 0 : 1;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << picture;
  file.close();
  if (!file) {
    std::cerr << "screen_picture: cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
