/*
 * Passes over the same bytes twice: the first pass counts the words so that the array is made at
 * its exact size, the second cuts them out.
 */
#include "ui/SplitWords.h"

#include "lang/String.h"
#include "ui/StringArray.h"

namespace tamsa {

String** splitWords(String* text, char separator) {
  if (text == nullptr) {
    return nullptr;
  }
  const char* bytes = text->getBytes();
  const int length = text->length();
  int count = 0;
  for (int i = 0; i < length; ++i) {
    const bool endsWord = bytes[i] != separator && (i + 1 == length || bytes[i + 1] == separator);
    if (endsWord) {
      ++count;
    }
  }
  String** words = StringArray::make(count);
  int word = 0;
  int start = -1;
  // Runs one step past the last byte so that a word touching the end is closed: for "ab c", i == 4
  // stores "c".
  for (int i = 0; i <= length; ++i) {
    const bool isSeparator = i == length || bytes[i] == separator;
    if (!isSeparator && start < 0) {
      start = i;
    } else if (isSeparator && start >= 0) {
      words[word++] = new String(bytes, start, i - start);
      start = -1;
    }
  }
  return words;
}

} // namespace tamsa
