/*
 * Stores four margins in the order top, left, bottom, right.
 */
#include "ui/Insets.h"

namespace tamsa {

Insets::Insets(int top, int left, int bottom, int right) : top(top), left(left), bottom(bottom), right(right) {}

Insets::~Insets() = default;

} // namespace tamsa
