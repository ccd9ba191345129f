#pragma once
// A control's table of messages and their handlers: one short method per message, found by a
// walk over the table in place of a long switch.

#include "platform/api/Types.h"

#include <cstddef>

namespace platform {

template <class Control>
struct MessageRoute {
  UINT message;
  LRESULT (Control::*handler)(WPARAM, LPARAM);
};

// Hands the message to its handler among the routes; false when no route takes it.
template <class Control, std::size_t COUNT>
bool routeMessage(Control& control, const MessageRoute<Control> (&routes)[COUNT], UINT message, WPARAM wParam,
                  LPARAM lParam, LRESULT& result) {
  for (const MessageRoute<Control>& route : routes) {
    if (route.message == message) {
      result = (control.*route.handler)(wParam, lParam);
      return true;
    }
  }
  return false;
}

} // namespace platform
