#include "lang/Messages.h"

#include <gtest/gtest.h>

namespace {

// Without a catalog (the C locale) the English text is the pattern; a translation may put the
// words in another order with %N$s.
TEST(Messages, WordsTakeTheirPlacesInOrderOrByNumber) {
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"%s answered \"%s\" for %s", "A answered \"B\" for C"},
      {"%1$s for %3$s: %2$s", "A for C: B"},
      {"%3$s%3$s %1$s", "CC A"},
      {"100% sure, %s", "100% sure, A"},
      {"%s %s %s %s", "A B C %s"},
      {"%4$s stays", "%4$s stays"},
      {"trailing %", "trailing %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tamsa::translated(c.pattern, {"A", "B", "C"}), c.text) << c.pattern;
  }
  EXPECT_EQ(tamsa::translated("plain"), "plain");
}

} // namespace
