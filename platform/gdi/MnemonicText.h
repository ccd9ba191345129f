#pragma once
// Text with '&' marks, as menu items and DrawTextA (without DT_NOPREFIX) take it, in CP932: a '&'
// shows the character after it and makes the first such character the mnemonic, "&&" shows one
// '&', and a '&' at the very end shows nothing. A two-byte character is never split.

#include <string>
#include <string_view>

namespace platform {

struct MnemonicText {
  std::string shown; // CP932, without the marks
  char mnemonic = 0; // upper case; 0 when no single-byte character is marked

  static MnemonicText parse(std::string_view cp932);
};

} // namespace platform
