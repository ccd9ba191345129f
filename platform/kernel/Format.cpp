/*
 * Formats text in the manner of printf for a small set of conversions. wsprintfA parses each
 * conversion into a Conversion, turns its argument into text, with digits for the integers, and
 * lets pad bring it to the width. The result is collected in a string and copied to the caller's
 * buffer at the end, cut to 1023 characters and a terminator.
 */
#include "platform/api/KernelFormat.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

constexpr size_t FORMAT_LIMIT = 1024;

struct Conversion {
  bool leftJustify = false;
  bool zeroPad = false;
  int width = 0;
  // -1 means no precision was given, which differs from a precision of 0.
  int precision = -1;
};

// Appends body, filled up to the width but never cut. With zeroPad and width 5, "-5" becomes
// "-0005"; leftJustify wins over zeroPad, and text that is not numeric gets spaces.
void pad(std::string& out, const std::string& body, const Conversion& conversion, bool numeric) {
  size_t width = conversion.width > 0 ? static_cast<size_t>(conversion.width) : 0;
  if (body.size() >= width) {
    out += body;
  } else if (conversion.leftJustify) {
    out += body;
    out.append(width - body.size(), ' ');
  } else if (conversion.zeroPad && numeric) {
    // Zeros go between the sign and the digits.
    size_t signLength = (!body.empty() && body[0] == '-') ? 1 : 0;
    out.append(body, 0, signLength);
    out.append(width - body.size(), '0');
    out.append(body, signLength, std::string::npos);
  } else {
    out.append(width - body.size(), ' ');
    out += body;
  }
}

std::string digits(unsigned long long value, unsigned base, bool upper, int precision) {
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  // Runs at least once, so that 0 gives "0". Precision is a minimum count of digits: 7 with
  // precision 3 gives "007".
  do {
    text.insert(text.begin(), alphabet[value % base]);
    value /= base;
  } while (value != 0);
  if (precision >= 0 && text.size() < static_cast<size_t>(precision)) {
    text.insert(0, static_cast<size_t>(precision) - text.size(), '0');
  }
  return text;
}

} // namespace

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::string out;
  const char* p = format;
  while (*p != '\0' && out.size() < FORMAT_LIMIT) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    Conversion conversion;
    for (;; ++p) {
      if (*p == '-') {
        conversion.leftJustify = true;
      } else if (*p == '0') {
        conversion.zeroPad = true;
      } else {
        break;
      }
    }
    while (*p >= '0' && *p <= '9') {
      conversion.width = conversion.width * 10 + (*p++ - '0');
      // Limited after each digit, so that a long run of digits cannot overflow the int.
      if (conversion.width > static_cast<int>(FORMAT_LIMIT)) {
        conversion.width = FORMAT_LIMIT;
      }
    }
    if (*p == '.') {
      ++p;
      conversion.precision = 0;
      while (*p >= '0' && *p <= '9') {
        conversion.precision = conversion.precision * 10 + (*p++ - '0');
        if (conversion.precision > static_cast<int>(FORMAT_LIMIT)) {
          conversion.precision = FORMAT_LIMIT;
        }
      }
    }
    // A size letter is skipped and changes nothing: the integer is read as an int or unsigned int
    // either way.
    if (*p == 'l' || *p == 'h') {
      ++p;
    }
    switch (*p) {
    case 'd':
    case 'i': {
      int value = va_arg(arguments, int);
      // Widened first, because the lowest int, -2147483648, has no positive counterpart in an int.
      long long wide = value;
      std::string body =
          digits(wide < 0 ? static_cast<unsigned long long>(-wide) : wide, 10, false, conversion.precision);
      if (wide < 0) {
        body.insert(body.begin(), '-');
      }
      // A given precision turns zero padding off: "%05.3d" with 7 gives two spaces and "007".
      pad(out, body, conversion, conversion.precision < 0);
      break;
    }
    case 'u':
      pad(out, digits(va_arg(arguments, unsigned int), 10, false, conversion.precision), conversion,
          conversion.precision < 0);
      break;
    case 'x':
    case 'X':
      pad(out, digits(va_arg(arguments, unsigned int), 16, *p == 'X', conversion.precision), conversion,
          conversion.precision < 0);
      break;
    case 'c':
      pad(out, std::string(1, static_cast<char>(va_arg(arguments, int))), conversion, false);
      break;
    case 's': {
      const char* text = va_arg(arguments, const char*);
      std::string body = text == nullptr ? "(null)" : text;
      if (conversion.precision >= 0 && body.size() > static_cast<size_t>(conversion.precision)) {
        body.resize(conversion.precision);
      }
      pad(out, body, conversion, false);
      break;
    }
    // The format ended inside a conversion: its text is copied as it stands, and p stays on the
    // terminator so that the loop ends.
    case '\0':
      out.append(start);
      continue;
    default:
      // An unknown conversion is copied as written and takes no argument.
      out.append(start, p + 1);
      break;
    }
    ++p;
  }
  va_end(arguments);
  // The loop checks the length only between steps, so the last conversion can run past the limit.
  if (out.size() > FORMAT_LIMIT - 1) {
    out.resize(FORMAT_LIMIT - 1);
  }
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return static_cast<int>(out.size());
}
