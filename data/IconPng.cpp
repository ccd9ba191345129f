// Writes the program's icon at one size as a PNG file, for the icon theme the install puts it in:
//
//   zarnok-icon-png SIZE FILE
//
// A build-time tool; the picture is the window's own icon (app/AppIcon), drawn at SIZE.
#include "app/AppIcon.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void appendBig(std::string& out, unsigned long value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

void appendChunk(std::string& out, const char* type, const std::string& data) {
  appendBig(out, data.size());
  std::string body = std::string(type, 4) + data;
  out += body;
  appendBig(out, crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

} // namespace

int main(int argc, char** argv) {
  int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 1 || size > 1024) {
    std::fputs("usage: zarnok-icon-png SIZE FILE\n", stderr);
    return 2;
  }
  std::vector<DWORD> pixels = zarnok::AppIcon::pixels(size);
  // Each row: filter type 0 (none), then R, G, B, A.
  std::string raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back('\0');
    for (int x = 0; x < size; ++x) {
      DWORD pixel = pixels[y * size + x];
      raw.push_back(static_cast<char>((pixel >> 16) & 0xFF));
      raw.push_back(static_cast<char>((pixel >> 8) & 0xFF));
      raw.push_back(static_cast<char>(pixel & 0xFF));
      raw.push_back(static_cast<char>(pixel >> 24));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK) {
    std::fputs("zarnok-icon-png: cannot compress the picture\n", stderr);
    return 1;
  }
  packed.resize(packedSize);

  std::string header;
  appendBig(header, static_cast<unsigned long>(size));
  appendBig(header, static_cast<unsigned long>(size));
  header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits a channel, RGBA, deflate, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", "");

  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr || std::fwrite(png.data(), 1, png.size(), file) != png.size() || std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
