#include "app/MirrorListParser.h"

#include <string>

namespace zarnok {

namespace {

constexpr char ABBREVIATION_KEY[] = " <TD><NOBR>";
constexpr int ABBREVIATION_KEY_LENGTH = sizeof ABBREVIATION_KEY - 1;

bool isLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
bool isTrailByte(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC); }

// C0 controls (the tab included), DEL, and the C1 range 0x80 to 0x9F where its byte starts no
// character: a lead byte whose trail byte is missing or not a trail byte stands alone.
bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F); }

} // namespace

std::unique_ptr<tamsa::String> MirrorListParser::readLine() {
  std::unique_ptr<tamsa::String> line(m_reader->readLine(MAX_LINE_LENGTH));
  if (!line) {
    return line;
  }
  // A <meta> line names the charset only in the page's head, before the first row.
  bool keyLine = line->startsWith(ABBREVIATION_KEY, ABBREVIATION_KEY_LENGTH);
  if (!m_charset.isNamed() && !m_rowsStarted && !keyLine) {
    m_charset.name(
        PageCharset::fromMetaLine(std::string_view(line->getBytes(), static_cast<std::size_t>(line->length()))));
  }
  m_rowsStarted = m_rowsStarted || keyLine;
  if (m_charset.converts()) {
    line.reset(m_charset.toCodePage(*line));
  }
  return line;
}

std::optional<MirrorSite> MirrorListParser::next() {
  for (;;) {
    std::unique_ptr<tamsa::String> line(readLine());
    if (!line) {
      return std::nullopt;
    }
    if (!line->startsWith(ABBREVIATION_KEY, ABBREVIATION_KEY_LENGTH)) {
      continue;
    }
    MirrorSite site;
    site.abbreviation.reset(abbreviationOf(*line));
    std::unique_ptr<tamsa::String> nameLine(readLine());
    if (!nameLine) {
      return std::nullopt;
    }
    site.name.reset(nameOf(*nameLine));
    std::unique_ptr<tamsa::String> addressLine(readLine());
    if (!addressLine) {
      return std::nullopt;
    }
    site.address.reset(addressOf(*addressLine));
    return site;
  }
}

tamsa::String* MirrorListParser::abbreviationOf(const tamsa::String& line) {
  // The search starts one past the key, so the first byte of the cell always belongs to it.
  return fieldOf(line, ABBREVIATION_KEY_LENGTH, endOfField(line, ABBREVIATION_KEY_LENGTH + 1));
}

tamsa::String* MirrorListParser::nameOf(const tamsa::String& line) { return cellText(line, 11); }

tamsa::String* MirrorListParser::addressOf(const tamsa::String& line) { return cellText(line, 30); }

tamsa::String* MirrorListParser::cellText(const tamsa::String& line, int from) {
  int open = line.indexOf('>', from);
  return fieldOf(line, open + 1, endOfField(line, open < 0 ? 0 : open));
}

tamsa::String* MirrorListParser::fieldOf(const tamsa::String& line, int begin, int end) {
  const char* bytes = line.getBytes();
  std::string field;
  for (int at = begin; at < end;) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    bool pair = isLeadByte(byte) && at + 1 < end && isTrailByte(static_cast<unsigned char>(bytes[at + 1]));
    int width = pair ? 2 : 1;
    if (field.size() + width > MAX_FIELD_LENGTH) {
      break;
    }
    if (pair) {
      field.append(bytes + at, 2);
    } else {
      field.push_back(isControl(byte) || isLeadByte(byte) ? '?' : static_cast<char>(byte));
    }
    at += width;
  }
  return new tamsa::String(field.data(), 0, static_cast<int>(field.size()));
}

int MirrorListParser::endOfField(const tamsa::String& line, int from) {
  int end = line.indexOf('<', from);
  return end < 0 ? line.length() : end;
}

} // namespace zarnok
