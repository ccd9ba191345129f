#pragma once
// The page's mirrors as the pass keeps them: each mirror's name, abbreviation and address, as the
// bytes the page gave, one after another in one block with an end offset per text. The pass fills
// the list from it in one request and then reads each mirror's name and address from it rather than
// from the list, without a trip to the window thread; 100 000 mirrors take a few megabytes. One
// thread at a time.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarnok {

class MirrorTexts {
public:
  void add(std::string_view name, std::string_view abbreviation, std::string_view address);
  int count() const { return static_cast<int>(m_ends.size() / TEXTS); }
  bool empty() const { return m_ends.empty(); }
  // NUL-terminated; valid until the next add.
  const char* name(int mirror) const { return text(mirror, 0); }
  const char* abbreviation(int mirror) const { return text(mirror, 1); }
  const char* address(int mirror) const { return text(mirror, 2); }
  std::size_t nameLength(int mirror) const { return length(mirror, 0); }

private:
  static constexpr int TEXTS = 3;

  const char* text(int mirror, int which) const;
  std::size_t length(int mirror, int which) const;

  std::string m_bytes;             // every text followed by a NUL
  std::vector<std::size_t> m_ends; // where each text's NUL lies
};

} // namespace zarnok
