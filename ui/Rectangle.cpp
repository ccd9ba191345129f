/*
 * Keeps the four values as given, with no check of sign or range.
 */
#include "ui/Rectangle.h"

namespace tamsa {

Rectangle::Rectangle(int x, int y, int width, int height) : width(width), height(height), x(x), y(y) {}

Rectangle::~Rectangle() = default;

} // namespace tamsa
