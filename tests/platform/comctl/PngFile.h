/*
 * Builds a whole PNG in memory and writes it to disk in one go. writePng lays the pixels out as
 * scan lines, wraps them in a zlib stream and passes header, image data and end marker to chunk,
 * which frames each with its length and a checksum from crc32. No state outlives a call, but bytes
 * must be appended in exactly this order, since that order is the format.
 */
#pragma once
// Writes 0x00RRGGBB pixels as an RGB PNG with stored (uncompressed) deflate blocks, so that test
// artefacts need no image library.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testing_png {

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // The subtraction gives all ones when the low bit is set and zero otherwise, so the
      // polynomial is applied without a branch.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
  }
  return ~crc;
}

inline void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

inline void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // The checksum covers type and data but not the length, so those two are joined first.
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  putBigEndian(out, crc32(body.data(), body.size()));
}

inline bool writePng(const std::string& path, int width, int height, const std::uint32_t* pixels) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    // Each scan line starts with its filter type; 0 means the bytes are stored as they are.
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      std::uint32_t const pixel = pixels[static_cast<std::size_t>(y) * width + x];
      raw.push_back(static_cast<std::uint8_t>(pixel >> 16));
      raw.push_back(static_cast<std::uint8_t>(pixel >> 8));
      raw.push_back(static_cast<std::uint8_t>(pixel));
    }
  }
  std::vector<std::uint8_t> zlib{0x78, 0x01};
  std::size_t offset = 0;
  // A stored block holds at most 65535 bytes, and testing at the end gives even empty data its one
  // final block. An image of 2 by 2 makes 14 raw bytes, so its block header is 01 0E 00 F1 FF:
  // final flag, length with the low byte first, then the complement.
  do {
    std::size_t const block = std::min<std::size_t>(raw.size() - offset, 65535);
    zlib.push_back(offset + block == raw.size() ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(block));
    zlib.push_back(static_cast<std::uint8_t>(block >> 8));
    zlib.push_back(static_cast<std::uint8_t>(~block));
    zlib.push_back(static_cast<std::uint8_t>(~block >> 8));
    zlib.insert(zlib.end(), raw.begin() + offset, raw.begin() + offset + block);
    offset += block;
  } while (offset < raw.size());
  // Adler-32 of the unpacked bytes, which ends the zlib stream; reducing at each step keeps both
  // sums within 16 bits.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBigEndian(zlib, (b << 16) | a);

  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  putBigEndian(header, static_cast<std::uint32_t>(width));
  putBigEndian(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", zlib);
  chunk(out, "IEND", {});
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

} // namespace testing_png
