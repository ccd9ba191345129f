/*
 * Starts a key record with all its fields at zero.
 */
#include "ui/KeyEvent.h"

namespace tamsa {

KeyEvent::KeyEvent() : id(0), keyCode(0), keyData(0) {}

KeyEvent::~KeyEvent() = default;

} // namespace tamsa
