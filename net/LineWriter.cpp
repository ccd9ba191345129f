/*
 * Sends text to the stream byte by byte; both println forms go through write.
 */
#include "net/LineWriter.h"

#include <cstring>

namespace tamsa {

void LineWriter::write(const char* text, int length) {
  for (int index = 0; index < length; ++index) {
    // The cast passes byte 0xE9 as 233, not as a negative int.
    m_out->write(static_cast<int>(static_cast<unsigned char>(text[index])));
  }
}

void LineWriter::println(const String* line) {
  write(line->getBytes(), line->length());
  write("\r\n", 2);
}

void LineWriter::println(const char* line) {
  write(line, static_cast<int>(std::strlen(line)));
  write("\r\n", 2);
}

} // namespace tamsa
