/*
 * Stores the colour value as given, without checking its top byte.
 */
#include "ui/Color.h"

namespace tamsa {

Color::Color(COLORREF value) : m_value(value) {}

Color::~Color() = default;

} // namespace tamsa
