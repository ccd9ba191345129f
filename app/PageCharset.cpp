#include "app/PageCharset.h"

#include "platform/api/Kernel.h"

#include <cctype>
#include <vector>

namespace zarnok {

namespace {

// Longer tags are cut here: a charset parameter stands well within it.
constexpr std::size_t LONGEST_TAG = 4096;

std::string lowered(std::string text) {
  for (char& c : text) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return text;
}

// The value of "charset=" in a parameter list such as "text/html; charset=UTF-8", without quotes.
std::string charsetParameter(const std::string& text) {
  std::string lower = lowered(text);
  std::size_t at = lower.find("charset");
  while (at != std::string::npos) {
    std::size_t equals = at + 7;
    while (equals < lower.size() && (lower[equals] == ' ' || lower[equals] == '\t')) {
      ++equals;
    }
    if (equals < lower.size() && lower[equals] == '=') {
      std::size_t begin = equals + 1;
      while (begin < lower.size() && (lower[begin] == ' ' || lower[begin] == '\t')) {
        ++begin;
      }
      if (begin < lower.size() && (lower[begin] == '"' || lower[begin] == '\'')) {
        ++begin;
      }
      std::size_t end = begin;
      while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) || lower[end] == '-' ||
                                    lower[end] == '_' || lower[end] == '.' || lower[end] == ':')) {
        ++end;
      }
      return text.substr(begin, end - begin);
    }
    at = lower.find("charset", at + 7);
  }
  return "";
}

// The set a page's name stands for when the lines need converting: UTF-8 or EUC-JP; "" for any
// other (CP932 under its many names, or a set the program does not convert).
std::string convertedSet(const std::string& charset) {
  std::string lower = lowered(charset);
  if (lower == "utf-8" || lower == "utf8") {
    return "UTF-8";
  }
  if (lower == "euc-jp" || lower == "eucjp" || lower == "x-euc-jp") {
    return "EUC-JP";
  }
  return "";
}

} // namespace

std::string PageCharset::fromContentType(const std::string& value) { return charsetParameter(value); }

std::string PageCharset::fromMetaLine(std::string_view line) {
  // Found without copying the line, which may be very long; only the tag itself is copied.
  for (std::size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) {
    if (lowered(std::string(line.substr(at, 5))) != "<meta") {
      continue;
    }
    std::size_t end = line.find('>', at);
    std::string_view tag = line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    return charsetParameter(std::string(tag.substr(0, LONGEST_TAG)));
  }
  return "";
}

void PageCharset::name(const std::string& charset) {
  if (!m_charset.empty() || charset.empty()) {
    return;
  }
  m_charset = charset;
  m_set = convertedSet(charset);
  m_converts = !m_set.empty() && PlatformIsKnownCharset(m_set.c_str());
}

tamsa::String* PageCharset::toCodePage(const tamsa::String& line) const {
  if (!m_converts) {
    return new tamsa::String(line);
  }
  int length = PlatformToAnsiCodePage(m_set.c_str(), line.getBytes(), line.length(), nullptr, 0);
  std::string converted(static_cast<std::size_t>(length), '\0');
  PlatformToAnsiCodePage(m_set.c_str(), line.getBytes(), line.length(), converted.data(), length);
  return new tamsa::String(converted.data(), 0, length);
}

} // namespace zarnok
