#pragma once
// Translation of X keyboard and pointer events into the window manager's terms: virtual keys with
// their Alt, Shift and Control states, typed characters in CP932, and mouse messages with MK_*
// flags. Runs on the backend thread; the only state kept is which keys are down, so that a key held
// down is reported as repeating.

#include "platform/api/Types.h"
#include "platform/display/Display.h"

#include <X11/Xlib.h>

#include <bitset>
#include <optional>
#include <string>

namespace platform {

struct MouseInput {
  UINT message;
  int x;
  int y;
  WPARAM keyState;
};

class X11Input {
public:
  // The virtual key of an unshifted keysym; 0 for a key the platform has no code for.
  static UINT virtualKey(KeySym keysym);
  // The character of a keysym (after Shift and Lock), or 0 when it types none.
  static char32_t codePoint(KeySym keysym);
  // A code point as the CP932 bytes of one character; empty when CP932 has no such character.
  static std::string cp932Of(char32_t codePoint);
  // A UTF-8 text (an input method's) in CP932, leaving out the characters CP932 has not.
  static std::string cp932OfUtf8(std::string_view utf8);
  // MK_* flags for an X modifier and button state.
  static WPARAM keyState(unsigned int state);

  // The key with its states; none for a key without a virtual key code.
  std::optional<KeyInput> key(const XKeyEvent& event);
  // What a key press types, in CP932: empty for none. Alt (Mod1) held types nothing: such a
  // press is a system key, as the platform has it.
  static std::string characters(XKeyEvent& event);

  // Buttons 1 to 3 are left, middle and right; 4 and 5 turn the wheel (presses only). Other
  // buttons give nothing.
  static std::optional<MouseInput> button(const XButtonEvent& event);
  static MouseInput motion(const XMotionEvent& event);

private:
  std::bitset<256> m_down;
};

} // namespace platform
