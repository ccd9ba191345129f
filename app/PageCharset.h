#pragma once
// The character set of the mirror-list page and the conversion of its lines into the program's
// code page (CP932). The set is the one the Content-Type header's charset names, else the one a
// <meta charset="..."> or <meta http-equiv="Content-Type" content="...; charset=..."> line of the
// page names before its first row (the first one named counts), else CP932, the page's own. UTF-8
// (utf-8, utf8) and EUC-JP (euc-jp, eucjp, x-euc-jp) pages are converted; any other set named
// (Shift_JIS, windows-31j, one unknown) is read as CP932. Used by the measurement worker only.

#include "lang/String.h"

#include <string>
#include <string_view>

namespace zarnok {

class PageCharset {
public:
  // From the Content-Type header's value; "" when it names no charset.
  static std::string fromContentType(const std::string& value);
  // From one line of the page: the charset of a <meta> line, else "".
  static std::string fromMetaLine(std::string_view line);

  // Takes a charset that was named, if none was taken yet; "" changes nothing.
  void name(const std::string& charset);
  bool isNamed() const { return !m_charset.empty(); }
  // Whether lines need converting: the set named is UTF-8 or EUC-JP.
  bool converts() const { return m_converts; }
  // The line in CP932 (a new String owned by the caller); a character CP932 lacks becomes '?'.
  tamsa::String* toCodePage(const tamsa::String& line) const;

private:
  std::string m_charset;
  std::string m_set; // iconv's name of the set converted from
  bool m_converts = false;
};

} // namespace zarnok
