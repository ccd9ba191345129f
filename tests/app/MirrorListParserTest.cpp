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

std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.name << " | " << row.abbreviation << " | " << row.address << "}";
}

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
  std::string ignored = "  <TD><NOBR>XX</NOBR></TD>\n <td><nobr>YY</nobr></td>\n";
  std::string row2 = " <TD><NOBR>B2</NOBR></TD>\n<TD><A HREF=\"m2\">Two</A></TD>\nmirror.two.example<br>\n";
  EXPECT_EQ(parse(row1 + ignored + row2),
            (std::vector<Row>{{"One", "A1", "short"}, {"Two", "B2", "mirror.two.example"}}));
}

TEST(MirrorListParser, OddCells) {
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
  std::string page = " <TD><NOBR>A1<\n <TD><NOBR>B2<\nhost.one<\n <TD><NOBR>C3<\nThree<\nhost.three<\n";
  EXPECT_EQ(parse(page), (std::vector<Row>{{" ", "A1", "host.one"}, {"Three", "C3", "host.three"}}));
}

TEST(MirrorListParser, APageEndingInsideARowKeepsTheRowsBefore) {
  std::string complete = " <TD><NOBR>A1<\nOne<\nhost.one<\n";
  EXPECT_EQ(parse(complete + " <TD><NOBR>B2<\nTwo<\n"), (std::vector<Row>{{"One", "A1", "host.one"}}));
  EXPECT_EQ(parse(complete + " <TD><NOBR>B2<\n"), (std::vector<Row>{{"One", "A1", "host.one"}}));
  EXPECT_EQ(parse("<HTML>\n<BODY>no mirrors today</BODY>\n"), std::vector<Row>{});
}

} // namespace
