#pragma once
// The messages of the program and its library (help, errors, the progress line), written in English in the sources
// and shown in the user's language through the message catalog (po/), as CP932 text like every
// other text of the program. xgettext collects the English texts from the calls of translated.
// Callable from any thread once the program's entry has started the locale.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tamsa {

// The message in the user's language; the English text itself when there is no translation.
std::string translated(const char* english);
// The same with each "%s" replaced by the next of words, in order, and each "%N$s" by the Nth
// (1 to 9), for a translation that puts the words in another order.
std::string translated(const char* english, std::initializer_list<std::string_view> words);

// Marks a text for the catalog where it is translated later, by translated(text), as the words of
// a table are.
constexpr const char* toTranslate(const char* english) { return english; }

} // namespace tamsa
