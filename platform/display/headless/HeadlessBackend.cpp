// The headless display in the program's list of displays: it always opens.

#include "platform/display/headless/HeadlessDisplay.h"

namespace platform {

namespace {

std::unique_ptr<Display> openHeadless(DisplaySink& sink, std::string&) {
  return std::make_unique<HeadlessDisplay>(sink, HeadlessOptions{});
}

} // namespace

const DisplayBackend& headlessBackend() {
  static const DisplayBackend backend{"headless", true, &openHeadless};
  return backend;
}

} // namespace platform
