/*
 * Starts each event zeroed; kind 0 matches none of the kind constants.
 */
#include "ui/MouseEvent.h"

namespace tamsa {

MouseEvent::MouseEvent() : kind(0), x(0), y(0), rightButton(0) {}

MouseEvent::~MouseEvent() = default;

} // namespace tamsa
