/*
 * Checks tamsa::splitWords against byte strings for which the expected words are known. The helper
 * split makes a String from the text, splits it and turns the returned array into std::string
 * values that gtest can compare and print. The other tests call splitWords directly, to look at
 * the array itself and at the words in it. Each array that comes back is handed to
 * StringArray::release once its words have been read.
 */
#include "ui/SplitWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/String.h"
#include "ui/StringArray.h"

using tamsa::String;
using tamsa::StringArray;

namespace {

std::vector<std::string> split(const char* text, char separator) {
  String input(text);
  String** words = tamsa::splitWords(&input, separator);
  std::vector<std::string> result;
  for (int i = 0; i < StringArray::length(words); ++i) {
    // Copies by length, so the result keeps no pointer into the array that is released below.
    result.emplace_back(words[i]->getBytes(), static_cast<size_t>(words[i]->length()));
  }
  StringArray::release(words);
  return result;
}

struct SplitCase {
  const char* text;
  char separator;
  std::vector<std::string> words;
};

} // namespace

TEST(SplitWordsTest, WordsAreMaximalRunsBetweenSeparators) {
  const SplitCase cases[] = {
      {"", ' ', {}},
      {"   ", ' ', {}},
      {"a", ' ', {"a"}},
      {"   a  bc   ", ' ', {"a", "bc"}},
      {"a bc", ' ', {"a", "bc"}},
      // Only the given byte separates: tabs and quotes are ordinary bytes.
      {"a\tb \"c d\"", ' ', {"a\tb", "\"c", "d\""}},
      {",,x,,y", ',', {"x", "y"}},
      // CP932 trail bytes are bytes like any other.
      {"\x83\x65\x83\x58\x83\x67 z", ' ', {"\x83\x65\x83\x58\x83\x67", "z"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(split(c.text, c.separator), c.words) << "text \"" << c.text << "\"";
  }
}

TEST(SplitWordsTest, EmptyTextGivesAnArrayOfZeroWordsAndNullGivesNull) {
  String empty("");
  String** words = tamsa::splitWords(&empty, ' ');
  ASSERT_NE(words, nullptr);
  // An empty text still gives an array that has to be released; only a null text gives null.
  EXPECT_EQ(StringArray::length(words), 0);
  StringArray::release(words);

  EXPECT_EQ(tamsa::splitWords(nullptr, ' '), nullptr);
}

TEST(SplitWordsTest, WordsAreNewStringsAndTheTextIsUnchanged) {
  String text(" one two");
  String** words = tamsa::splitWords(&text, ' ');
  ASSERT_EQ(StringArray::length(words), 2);
  EXPECT_TRUE(words[1]->equals("two", 3));
  // One byte more than the three of "two".
  EXPECT_EQ(words[1]->capacity(), 4);
  EXPECT_TRUE(text.equals(" one two", 8));
  StringArray::release(words);
}
