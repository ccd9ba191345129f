/*
 * Fetches a text from the platform's translation and fills its placeholders in one pass over the
 * bytes. Inserted words are not scanned again, so a "%s" inside a word stays as it is.
 */
#include "lang/Messages.h"

#include "platform/api/Kernel.h"

namespace tamsa {

std::string translated(const char* english) { return PlatformTranslate(english); }

std::string translated(const char* english, std::initializer_list<std::string_view> words) {
  std::string pattern = PlatformTranslate(english);
  std::string text;
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // "%s" takes the next word; "%2$s" the second, where a language puts the words in another order.
    std::size_t chosen = words.size();
    std::size_t end = i + 1;
    if (pattern[i] == '%' && end < pattern.size() && pattern[end] == 's') {
      chosen = next++;
    } else if (pattern[i] == '%' && end + 2 < pattern.size() && pattern[end] >= '1' && pattern[end] <= '9' &&
               pattern[end + 1] == '$' && pattern[end + 2] == 's') {
      // "%2$s" gives '2' - '1' = 1, the second word; next does not move.
      chosen = static_cast<std::size_t>(pattern[end] - '1');
      end += 2;
    }
    if (chosen < words.size()) {
      text += *(words.begin() + chosen);
      i = end;
    } else {
      // A placeholder without a matching word stays in the text: its '%' is copied here, the rest
      // as ordinary bytes.
      text += pattern[i];
    }
  }
  return text;
}

} // namespace tamsa
