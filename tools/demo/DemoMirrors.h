#pragma once
// The bundled mirrors of the demo: names in Shift-JIS, as the service's page has them.

#include <string>
#include <vector>

namespace demo {

struct DemoMirror {
  const char* abbreviation;
  std::string name; // Shift-JIS
  const char* address;
  const char* delays; // echo delays for icmp-responder; null for a name that cannot be resolved
};

const std::vector<DemoMirror>& demoMirrors();

} // namespace demo
