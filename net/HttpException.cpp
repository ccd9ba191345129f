#include "net/HttpException.h"

namespace tamsa {

namespace {

// Enough for any status line or address worth showing; longer texts end in "...".
constexpr std::size_t LONGEST_REASON = 400;

} // namespace

HttpException::HttpException(const char* message, const std::string& reason) : IOException(message) {
  // The reason quotes what a server or a settings file said, and it goes to a terminal.
  for (char c : reason) {
    auto value = static_cast<unsigned char>(c);
    m_reason.push_back(value < 0x20 || value == 0x7F ? '?' : c);
    if (m_reason.size() >= LONGEST_REASON) {
      m_reason += "...";
      break;
    }
  }
}

} // namespace tamsa
