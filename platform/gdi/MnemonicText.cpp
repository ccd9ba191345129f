/*
 * Splits marked text into what is shown and its mnemonic in one left-to-right pass, copying
 * two-byte characters whole.
 */
#include "platform/gdi/MnemonicText.h"

#include "platform/kernel/CodePage.h"

#include <cctype>

namespace platform {

MnemonicText MnemonicText::parse(std::string_view cp932) {
  MnemonicText result;
  result.shown.reserve(cp932.size());
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    if (CodePage::isLeadByte(static_cast<unsigned char>(cp932[i])) && i + 1 < cp932.size()) {
      result.shown += cp932.substr(i, 2);
      ++i;
      continue;
    }
    if (cp932[i] == '&') {
      if (++i == cp932.size()) {
        break;
      }
      // A marked two-byte character is shown but leaves the mnemonic open for a later mark.
      if (CodePage::isLeadByte(static_cast<unsigned char>(cp932[i])) && i + 1 < cp932.size()) {
        result.shown += cp932.substr(i, 2);
        ++i;
        continue;
      }
      // "E&xit && &Quit" gives "Exit & Quit" with mnemonic 'X'.
      if (cp932[i] != '&' && result.mnemonic == 0) {
        result.mnemonic = static_cast<char>(std::toupper(static_cast<unsigned char>(cp932[i])));
      }
    }
    result.shown += cp932[i];
  }
  return result;
}

} // namespace platform
