#pragma once
// Picks the mirrors out of the lines of the mirror-list page. It does not parse HTML: a mirror is
// three lines, an abbreviation line that begins with " <TD><NOBR>", then its name line and its
// address line, whatever they hold, and each field is cut out by fixed positions and the next '<'
// or '>'. Japanese bytes pass through unchanged; nothing is trimmed or validated.
//
// The page is outside text, and its fields go on to the list, the clipboard, standard output and
// a terminal's progress line, all of which would take a control byte as a command (a terminal's
// escape, a paste's line end, a tab that makes an extra column). So this is where page text becomes
// data: every control byte in a field (C0, the tab included, DEL, and C1: a byte of 0x80 to 0x9F
// that starts no CP932 character) and every lead byte without its trail byte becomes '?'. A field
// longer than the list keeps (MAX_FIELD_LENGTH bytes) is cut before a character, never inside one.
//
// Rows that are not well formed never fail the parse: a field whose closing '<' is missing runs
// to the end of its line, and a page that ends after an abbreviation line but before the row's
// address line yields no row for it (the rows before it stand).
//
// A page in another character set than CP932 (app/PageCharset.h: its Content-Type, else a <meta>
// line before the first row) has each line converted into CP932 before its fields are cut.

#include "app/MirrorSite.h"
#include "app/PageCharset.h"
#include "io/LineReader.h"

#include <cstddef>
#include <optional>
#include <string>

namespace zarnok {

class MirrorListParser {
public:
  static constexpr int MAX_LINE_LENGTH = 134217727;
  // The longest text the list hands back.
  static constexpr std::size_t MAX_FIELD_LENGTH = 255;

  // The reader is not owned; the parser reads it to its end.
  // contentType: the value of the page's Content-Type header, "" when it has none.
  explicit MirrorListParser(tamsa::LineReader* reader, const std::string& contentType = "") : m_reader(reader) {
    m_charset.name(PageCharset::fromContentType(contentType));
  }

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
  // The bytes from begin up to end, made safe as above.
  static tamsa::String* fieldOf(const tamsa::String& line, int begin, int end);

  // The next line of the page in CP932; null at its end.
  std::unique_ptr<tamsa::String> readLine();

  tamsa::LineReader* m_reader;
  PageCharset m_charset;
  bool m_rowsStarted = false;
};

} // namespace zarnok
