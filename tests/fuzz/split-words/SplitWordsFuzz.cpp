// splitWords over arbitrary text and any separator byte: the words, their count (from the
// array's recorded size) and every word's bytes must match a plain split of the same bytes.
//
// Input: 1 byte separator, then the text (zero bytes included).

#include "lang/String.h"
#include "ui/SplitWords.h"
#include "ui/StringArray.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

std::vector<std::string> words(const std::string& text, char separator) {
  std::vector<std::string> result;
  std::string word;
  for (char c : text) {
    if (c == separator) {
      if (!word.empty()) {
        result.push_back(word);
      }
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) {
    result.push_back(word);
  }
  return result;
}

struct ReleaseArray {
  void operator()(tamsa::String** array) const { tamsa::StringArray::release(array); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  char separator = static_cast<char>(data[0]);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<tamsa::String> source(new tamsa::String(text.data(), 0, static_cast<int>(text.size())));
  std::unique_ptr<tamsa::String*, ReleaseArray> array(tamsa::splitWords(source.get(), separator));
  check(array != nullptr);
  std::vector<std::string> expected = words(text, separator);
  check(tamsa::StringArray::length(array.get()) == static_cast<int>(expected.size()));
  for (std::size_t index = 0; index < expected.size(); ++index) {
    tamsa::String* word = array.get()[index];
    check(word != nullptr);
    check(std::string(word->getBytes(), static_cast<std::size_t>(word->length())) == expected[index]);
    check(word->getBytes()[word->length()] == '\0');
  }
  return 0;
}
