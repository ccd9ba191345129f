/*
 * Finds a text by arithmetic alone, three per mirror, each starting one past the NUL of the text
 * before it.
 */
#include "app/MirrorTexts.h"

namespace zarnok {

void MirrorTexts::add(std::string_view name, std::string_view abbreviation, std::string_view address) {
  for (std::string_view text : {name, abbreviation, address}) {
    m_bytes.append(text);
    // Taken before the NUL goes in, so lengths leave it out.
    m_ends.push_back(m_bytes.size());
    m_bytes.push_back('\0');
  }
}

const char* MirrorTexts::text(int mirror, int which) const {
  const std::size_t index = static_cast<std::size_t>(mirror) * TEXTS + which;
  // Mirror 1's address is index 5 and starts at m_ends[4] + 1; index 0 has no predecessor.
  return m_bytes.data() + (index == 0 ? 0 : m_ends[index - 1] + 1);
}

std::size_t MirrorTexts::length(int mirror, int which) const {
  const std::size_t index = static_cast<std::size_t>(mirror) * TEXTS + which;
  return m_ends[index] - (index == 0 ? 0 : m_ends[index - 1] + 1);
}

} // namespace zarnok
