#include "app/MirrorListParser.h"

namespace zarnok {

namespace {

constexpr char ABBREVIATION_KEY[] = " <TD><NOBR>";
constexpr int ABBREVIATION_KEY_LENGTH = sizeof ABBREVIATION_KEY - 1;

} // namespace

std::optional<MirrorSite> MirrorListParser::next() {
  for (;;) {
    std::unique_ptr<tamsa::String> line(m_reader->readLine(MAX_LINE_LENGTH));
    if (!line) {
      return std::nullopt;
    }
    if (!line->startsWith(ABBREVIATION_KEY, ABBREVIATION_KEY_LENGTH)) {
      continue;
    }
    MirrorSite site;
    site.abbreviation.reset(abbreviationOf(*line));
    std::unique_ptr<tamsa::String> nameLine(m_reader->readLine(MAX_LINE_LENGTH));
    if (!nameLine) {
      return std::nullopt;
    }
    site.name.reset(nameOf(*nameLine));
    std::unique_ptr<tamsa::String> addressLine(m_reader->readLine(MAX_LINE_LENGTH));
    if (!addressLine) {
      return std::nullopt;
    }
    site.address.reset(addressOf(*addressLine));
    return site;
  }
}

tamsa::String* MirrorListParser::abbreviationOf(const tamsa::String& line) {
  // The search starts one past the key, so the first byte of the cell always belongs to it.
  return line.substring(ABBREVIATION_KEY_LENGTH, endOfField(line, ABBREVIATION_KEY_LENGTH + 1));
}

tamsa::String* MirrorListParser::nameOf(const tamsa::String& line) { return cellText(line, 11); }

tamsa::String* MirrorListParser::addressOf(const tamsa::String& line) { return cellText(line, 30); }

tamsa::String* MirrorListParser::cellText(const tamsa::String& line, int from) {
  int open = line.indexOf('>', from);
  return line.substring(open + 1, endOfField(line, open < 0 ? 0 : open));
}

int MirrorListParser::endOfField(const tamsa::String& line, int from) {
  int end = line.indexOf('<', from);
  return end < 0 ? line.length() : end;
}

} // namespace zarnok
