/*
 * Checks how mirror rows are cut out of a page, by running the parser over text written to a
 * temporary file. Each test hands its page to parse(), which pulls sites through a file stream and
 * a line reader until the parser gives none, and compares the collected rows with the expected
 * ones. A row is three consecutive lines: a key line that also holds the abbreviation, the name
 * line and the address line. The earlier tests fix where fields begin and end, the last one how
 * their bytes are cleaned and their length is bounded.
 */
#include "app/MirrorListParser.h"

#include "io/FileInputStream.h"
#include "io/LineReader.h"
#include "tests/app/TempDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Row {
  std::string name;
  std::string abbreviation;
  std::string address;
  bool operator==(const Row&) const = default;
};

// gtest prints a Row through this when a comparison fails; without it the message would show the
// object's raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.name << " | " << row.abbreviation << " | " << row.address << "}";
}

// The order of the locals matters: stream, reader and parser are each built on the one before, and
// the directory, declared first, is destroyed last.
std::vector<Row> parse(const std::string& page) {
  apptest::TempDirectory directory;
  std::string file = directory.write("page.html", page);
  tamsa::FileInputStream stream(file.c_str());
  tamsa::LineReader reader(&stream);
  zarnok::MirrorListParser parser(&reader);
  std::vector<Row> rows;
  while (std::optional<zarnok::MirrorSite> site = parser.next()) {
    rows.push_back({site->name->getBytes(), site->abbreviation->getBytes(), site->address->getBytes()});
  }
  stream.close();
  return rows;
}

TEST(MirrorListParser, FieldsByPositionAndDelimiters) {
  // Name line: a '>' at index 5 that plays no part, the first '>' from index 11 at 20, the next
  // '<' at 32. Address line: the first '>' from index 30 at 47, the next '<' at 60.
  std::string nameLine = "<TD a>xxxxxxxxxxxxxx>Mirror Name</A></TD>";
  std::string addressLine = "<TD><A HREF=\"ftp://ftp.example/pub/zarnok/list\">ftp.example1</A></TD>";
  // These check the hand-counted columns first, so that a slip in the test data is not taken for a
  // parser error. A search from index 0 would stop at the address line's '>' at 3 and give an
  // empty address.
  ASSERT_EQ(nameLine.find('>', 11), 20u);
  ASSERT_EQ(nameLine.find('<', 20), 32u);
  ASSERT_EQ(addressLine.find('>', 30), 47u);
  ASSERT_EQ(addressLine.find('<', 47), 60u);
  std::string page = "HTTP/1.0 200 OK\r\n\r\n<TABLE>\r\n <TD><NOBR>QX</NOBR></TD>\r\n" + nameLine + "\r\n" +
                     addressLine + "\r\n</TABLE>\r\n";
  EXPECT_EQ(parse(page), (std::vector<Row>{{"Mirror Name", "QX", "ftp.example1"}}));
}

TEST(MirrorListParser, RowsInPageOrderAndOnlyAfterTheExactKey) {
  std::string row1 = " <TD><NOBR>A1</NOBR></TD>\n<TD><A HREF=\"m1\">One</A></TD>\nshort<b>\n";
  // Neither line is a key: one has two leading spaces, the other lower-case tags. They stand
  // between complete rows, where the parser is looking for a key.
  std::string ignored = "  <TD><NOBR>XX</NOBR></TD>\n <td><nobr>YY</nobr></td>\n";
  std::string row2 = " <TD><NOBR>B2</NOBR></TD>\n<TD><A HREF=\"m2\">Two</A></TD>\nmirror.two.example<br>\n";
  EXPECT_EQ(parse(row1 + ignored + row2),
            (std::vector<Row>{{"One", "A1", "short"}, {"Two", "B2", "mirror.two.example"}}));
}

TEST(MirrorListParser, OddCells) {
  // A field whose '>' is not found starts at index 0. The bold name line has its '>' at 2 and 10,
  // both before 11, so its name ends at the '<' at index 0 and is empty; the plain one runs up to
  // the '<' at 10.
  struct Case {
    const char* what;
    std::string page;
    Row row;
  } cases[] = {
      {"an empty abbreviation cell runs from its closing tag to the next '<'",
       " <TD><NOBR></NOBR></TD>\nname line <x>Name<\naddr<\n",
       {"Name", "</NOBR>", "addr"}},
      {"a name line without '>' from index 11 runs from index 0",
       " <TD><NOBR>AB<\n<b>name</b>\naddress<\n",
       {"", "AB", "address"}},
      {"a name line without any '>' from index 11 but with a '<'",
       " <TD><NOBR>AB<\nplain name<br\naddress<\n",
       {"plain name", "AB", "address"}},
      {"Shift-JIS bytes pass unchanged",
       " <TD><NOBR>\x93\xfa</NOBR>\n<TD><A HREF=\"x\">\x93\xfa\x96\x7b</A>\n\x83\x7e\x83\x89\x81\x5b<br>\n",
       {"\x93\xfa\x96\x7b", "\x93\xfa", "\x83\x7e\x83\x89\x81\x5b"}},
      {"fields without a closing '<' run to the end of their line",
       " <TD><NOBR>ABC\n<TD><A HREF=\"x\">Name\nhost.example\n",
       {"Name", "ABC", "host.example"}},
      {"an abbreviation line as short as the key", " <TD><NOBR>\nName<\nhost<\n", {"Name", "", "host"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.page), std::vector<Row>{c.row}) << c.what;
  }
}

TEST(MirrorListParser, TheTwoLinesAfterAKeyAreAlwaysNameAndAddress) {
  // The second line looks like a key but is read as the name of A1. Its last '>' is at index 10,
  // just before the search starts, so the name runs from index 0 to the '<' at 1: a single space.
  // B2 therefore never becomes a row.
  std::string page = " <TD><NOBR>A1<\n <TD><NOBR>B2<\nhost.one<\n <TD><NOBR>C3<\nThree<\nhost.three<\n";
  EXPECT_EQ(parse(page), (std::vector<Row>{{" ", "A1", "host.one"}, {"Three", "C3", "host.three"}}));
}

TEST(MirrorListParser, APageEndingInsideARowKeepsTheRowsBefore) {
  std::string complete = " <TD><NOBR>A1<\nOne<\nhost.one<\n";
  // A row lacking its address, or both name and address, is dropped whole instead of being
  // returned half filled.
  EXPECT_EQ(parse(complete + " <TD><NOBR>B2<\nTwo<\n"), (std::vector<Row>{{"One", "A1", "host.one"}}));
  EXPECT_EQ(parse(complete + " <TD><NOBR>B2<\n"), (std::vector<Row>{{"One", "A1", "host.one"}}));
  EXPECT_EQ(parse("<HTML>\n<BODY>no mirrors today</BODY>\n"), std::vector<Row>{});
}

} // namespace

namespace {

// Page text becomes data where it is parsed: control bytes and lone lead bytes turn into '?', a
// CP932 pair stays whole, and a field is cut to 255 bytes before a character, never inside one.
TEST(MirrorListParser, ControlBytesInFieldsBecomeQuestionMarks) {
  struct Case {
    const char* what;
    std::string name;
    std::string expected;
  };
  const std::string kana = "\x83\x7e"; // a CP932 pair whose trail byte is below 0x80
  // The length cases count bytes: 254 plus a pair makes 256, so the pair goes and 254 remain; 253
  // plus a pair is exactly 255, so only the 'y' goes. The NUL case passes its length because a
  // plain literal would end at the NUL.
  const Case cases[] = {
      {"a terminal's title escape", "a\x1b]0;PWNED\x07z", "a?]0;PWNED?z"},
      {"a lead byte before ESC", "\x81\x1b]0;PWNED\x81\x07", "??]0;PWNED??"},
      {"the clipboard escape", "\x81\x1b]52;c;ZWNobw==\x07", "??]52;c;ZWNobw==?"},
      {"a bracketed paste's end", "x\x1b[201~rm -rf ~", "x?[201~rm -rf ~"},
      {"a tab would be a column", "one\ttwo", "one?two"},
      {"a NUL would end the text", std::string("a\0b", 3), "a?b"},
      {"DEL and the C1 byte 0x80", "a\x7f\x80z", "a??z"},
      {"a lead byte at the field's end", "ab\x82", "ab?"},
      {"pairs stay whole", "\x82\xa0" + kana + "\x81\x40", "\x82\xa0" + kana + "\x81\x40"},
      {"half-width kana stay", "\xb1\xb2", "\xb1\xb2"},
      {"255 bytes fit", std::string(255, 'x'), std::string(255, 'x')},
      {"cut at 255", std::string(300, 'x'), std::string(255, 'x')},
      {"cut before a pair that would pass 255", std::string(254, 'x') + kana, std::string(254, 'x')},
      {"a pair that ends at 255", std::string(253, 'x') + kana + "y", std::string(253, 'x') + kana},
  };
  for (const Case& c : cases) {
    // The literals are split after the hex escapes, which would otherwise swallow the 'b' and the
    // "31" as further digits. 0x9B is a CP932 lead byte, but '3' (0x33) lies below the trail
    // bytes, which start at 0x40, so only the lead byte is replaced.
    std::string page = " <TD><NOBR>A\x1b"
                       "b</NOBR></TD>\n<TD><A HREF=\"m\">" +
                       c.name + "</A></TD>\n" +
                       "<TD><A HREF=\"ftp://mirror.example/\">host\x9b"
                       "31m</A></TD>\n";
    std::vector<Row> rows = parse(page);
    // Stops the test here, since rows[0] below needs a row to exist.
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(rows[0].name, c.expected) << c.what;
    EXPECT_EQ(rows[0].abbreviation, "A?b") << c.what;
    EXPECT_EQ(rows[0].address, "host?31m") << c.what;
  }
}

} // namespace
