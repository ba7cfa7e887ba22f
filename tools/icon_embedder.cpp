// orvane_icon_embedder PNG OUTPUT: decodes PNG to 8-bit RGBA and writes the C++ source of
// orvane::shell::default_window_icon() returning it, so the program carries the pixels and needs
// no image decoder at start.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PNG OUTPUT\n", argv[0]);
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "icon embedder: %s: %s\n", argv[1], image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "icon embedder: %s: %s\n", argv[1], image.message);
    return 1;
  }

  std::string source =
      "// Written by orvane_icon_embedder. Do not edit.\n"
      "#include \"shell/default_window_icon.hpp\"\n\n"
      "namespace {\n\nconstexpr std::uint8_t kRgba[] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    source += i % 16 == 0 ? "\n    " : " ";
    source += std::to_string(pixels[i]) + ",";
  }
  source +=
      "\n};\n\n}  // namespace\n\nnamespace orvane::shell {\n\n"
      "WindowIcon default_window_icon() {\n  return {" +
      std::to_string(image.width) + ", " + std::to_string(image.height) +
      ", kRgba};\n}\n\n}  // namespace orvane::shell\n";

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "icon embedder: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
