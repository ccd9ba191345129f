#pragma once
// A GDI colour value: red in the low byte, green in the second, blue in the third, the top byte 0.

#include "lang/Object.h"
#include "platform/api/Types.h"

namespace tamsa {

class Color : public Object {
public:
  explicit Color(COLORREF value);
  ~Color() override;

  COLORREF getValue() const { return m_value; }

  // The named colours, made before the program entry runs and kept for the life of the process.
  static Color* const white;
  static Color* const black;
  static Color* const green;
  static Color* const blue;
  static Color* const red;
  static Color* const gray;

private:
  COLORREF m_value;
};

} // namespace tamsa
