#pragma once
// What the program reads and writes, for tests that check it from outside: a mirror-list page in
// the form the program reads, and the result time it prints.

#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

namespace support {

struct Mirror {
  std::string abbreviation;
  std::string name;
  std::string address;
};

// A mirror-list page: one table row of three lines per mirror.
inline std::string mirrorListPage(const std::vector<Mirror>& mirrors) {
  std::string page = "<HTML>\r\n<HEAD><TITLE>Zarnok mirrors</TITLE></HEAD>\r\n<BODY>\r\n<TABLE>\r\n";
  for (const Mirror& mirror : mirrors) {
    page += "<TR>\r\n";
    page += " <TD><NOBR>" + mirror.abbreviation + "</NOBR></TD>\r\n";
    page += "<TD><A HREF=\"http://mirror/\">" + mirror.name + "</A></TD>\r\n";
    page += "<TD><A HREF=\"ftp://mirror.example/pub/zarnok/\">" + mirror.address + "</A></TD>\r\n";
    page += "</TR>\r\n";
  }
  page += "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
  return page;
}

// A UTF-8 text (a page written in the source) in another character set, as iconv names it:
// "CP932", the page's own when it declares none, or "EUC-JP-MS".
inline std::string inCharset(const std::string& utf8, const char* charset) {
  iconv_t converter = iconv_open(charset, "UTF-8");
  std::string out(utf8.size() * 3 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* at = out.data();
  std::size_t outLeft = out.size();
  iconv(converter, &in, &inLeft, &at, &outLeft);
  iconv_close(converter);
  out.resize(out.size() - outLeft);
  return out;
}

// Milliseconds of a "%d.%03d秒" result text; -1 for anything else.
inline int millisecondsOf(const std::string& time) {
  int seconds = 0;
  int thousandths = 0;
  char rest[16] = {};
  if (std::sscanf(time.c_str(), "%d.%3d%15s", &seconds, &thousandths, rest) != 3 || std::string(rest) != "秒") {
    return -1;
  }
  return seconds * 1000 + thousandths;
}

} // namespace support
