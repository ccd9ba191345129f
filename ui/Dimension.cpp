/*
 * Stores a width and height as given, without range checks.
 */
#include "ui/Dimension.h"

namespace tamsa {

Dimension::Dimension(int width, int height) : width(width), height(height) {}

Dimension::~Dimension() = default;

} // namespace tamsa
