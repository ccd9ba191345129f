#pragma once
// Picks the mirrors out of the lines of the mirror-list page. It does not parse HTML: a mirror is
// three lines, an abbreviation line that begins with " <TD><NOBR>", then its name line and its
// address line, whatever they hold, and each field is cut out by fixed positions and the next '<'
// or '>'. Japanese bytes pass through unchanged; nothing is trimmed or validated.
//
// Rows that are not well formed never fail the parse: a field whose closing '<' is missing runs
// to the end of its line, and a page that ends after an abbreviation line but before the row's
// address line yields no row for it (the rows before it stand).

#include "app/MirrorSite.h"
#include "io/LineReader.h"

#include <optional>

namespace zarnok {

class MirrorListParser {
public:
  static constexpr int MAX_LINE_LENGTH = 134217727;

  // The reader is not owned; the parser reads it to its end.
  explicit MirrorListParser(tamsa::LineReader* reader) : m_reader(reader) {}

  // The next mirror of the page, or none at its end. IOException from the reader passes through.
  std::optional<MirrorSite> next();

  // The field rules, one line at a time.
  static tamsa::String* abbreviationOf(const tamsa::String& line);
  static tamsa::String* nameOf(const tamsa::String& line);
  static tamsa::String* addressOf(const tamsa::String& line);

private:
  // The text after the first '>' at or after from, up to the next '<'; from index 0 when there
  // is no such '>'.
  static tamsa::String* cellText(const tamsa::String& line, int from);
  static int endOfField(const tamsa::String& line, int from);

  tamsa::LineReader* m_reader;
};

} // namespace zarnok
