#pragma once
// Splits a text into its words: maximal runs of bytes other than the separator. Runs of
// separators, and separators at either end, make no empty words; only the given byte separates.
// The program entry splits its command line at the space.

namespace tamsa {

class String;

// A new array (ui/StringArray.h) of new Strings, owned by the caller: null for a null text, zero
// words for an empty one.
String** splitWords(String* text, char separator);

} // namespace tamsa
