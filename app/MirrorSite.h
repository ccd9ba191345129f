#pragma once
// One mirror as the mirror-list page gives it: the three texts of its list row.

#include "lang/String.h"

#include <memory>

namespace zarnok {

struct MirrorSite {
  std::unique_ptr<tamsa::String> name;
  std::unique_ptr<tamsa::String> abbreviation;
  std::unique_ptr<tamsa::String> address;
};

} // namespace zarnok
