#include "platform/display/x11/X11Input.h"

#include "platform/api/User.h"
#include "platform/kernel/CodePage.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <iterator>

namespace platform {

namespace {

struct KeyName {
  KeySym keysym;
  UINT virtualKey;
};

// Keys whose code is not a letter, a digit or a function key.
constexpr KeyName namedKeys[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_KP_Space, VK_SPACE},
    {XK_Prior, VK_PRIOR},
    {XK_KP_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_KP_Next, VK_NEXT},
    {XK_End, VK_END},
    {XK_KP_End, VK_END},
    {XK_Home, VK_HOME},
    {XK_KP_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_KP_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_KP_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_KP_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_KP_Down, VK_DOWN},
    {XK_Insert, VK_INSERT},
    {XK_KP_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE},
    {XK_KP_Delete, VK_DELETE},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU},
    {XK_Menu, VK_APPS},
};

constexpr int wheelDelta = 120;

} // namespace

UINT X11Input::virtualKey(KeySym keysym) {
  if (keysym >= XK_a && keysym <= XK_z) {
    return static_cast<UINT>('A' + (keysym - XK_a));
  }
  if (keysym >= XK_A && keysym <= XK_Z) {
    return static_cast<UINT>(keysym);
  }
  if (keysym >= XK_0 && keysym <= XK_9) {
    return static_cast<UINT>(keysym);
  }
  if (keysym >= XK_F1 && keysym <= XK_F24) {
    return VK_F1 + static_cast<UINT>(keysym - XK_F1);
  }
  for (const KeyName& name : namedKeys) {
    if (name.keysym == keysym) {
      return name.virtualKey;
    }
  }
  return 0;
}

char32_t X11Input::codePoint(KeySym keysym) {
  // Latin-1 keysyms are their own code points.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    return static_cast<char32_t>(keysym);
  }
  if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) {
    return static_cast<char32_t>(keysym - 0x01000000);
  }
  // The kana keysyms follow JIS X 0201, whose katakana are the half-width forms.
  if (keysym >= XK_kana_fullstop && keysym <= XK_semivoicedsound) {
    return static_cast<char32_t>(0xFF61 + (keysym - XK_kana_fullstop));
  }
  switch (keysym) {
  case XK_BackSpace:
    return 0x08;
  case XK_Tab:
  case XK_ISO_Left_Tab:
    return 0x09;
  case XK_Return:
  case XK_KP_Enter:
    return 0x0D;
  case XK_Escape:
    return 0x1B;
  case XK_KP_Space:
    return 0x20;
  }
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
    return static_cast<char32_t>('0' + (keysym - XK_KP_0));
  }
  return 0;
}

std::string X11Input::cp932Of(char32_t codePoint) {
  if (codePoint < 0x80) {
    return std::string(1, static_cast<char>(codePoint));
  }
  std::string utf8;
  CodePage::appendUtf8(utf8, codePoint);
  std::string cp932 = CodePage::fromUtf8(utf8);
  // The conversion marks what it cannot represent with '?'; such a key types nothing.
  if (cp932 == "?") {
    return {};
  }
  return cp932;
}

std::string X11Input::cp932OfUtf8(std::string_view utf8) {
  std::string cp932;
  for (char32_t character : CodePage::utf8ToUtf32(utf8)) {
    cp932 += cp932Of(character);
  }
  return cp932;
}

WPARAM X11Input::keyState(unsigned int state) {
  WPARAM flags = 0;
  if (state & Button1Mask) {
    flags |= MK_LBUTTON;
  }
  if (state & Button2Mask) {
    flags |= MK_MBUTTON;
  }
  if (state & Button3Mask) {
    flags |= MK_RBUTTON;
  }
  if (state & ShiftMask) {
    flags |= MK_SHIFT;
  }
  if (state & ControlMask) {
    flags |= MK_CONTROL;
  }
  return flags;
}

std::optional<KeyInput> X11Input::key(const XKeyEvent& event) {
  // Level 0 of the key's first group: Shift+1 is still the key '1'.
  KeySym keysym = XkbKeycodeToKeysym(event.display, static_cast<KeyCode>(event.keycode), 0, 0);
  UINT code = virtualKey(keysym);
  if (code == 0) {
    return std::nullopt;
  }
  KeyInput input;
  input.virtualKey = code;
  input.down = event.type == KeyPress;
  std::size_t keycode = event.keycode & 0xFF;
  input.repeat = input.down && m_down.test(keycode);
  m_down.set(keycode, input.down);
  // The state is the one from before the event, so the Alt key's own press does not show it.
  input.alt = (event.state & Mod1Mask) != 0 || (code == VK_MENU && input.down);
  input.shift = (event.state & ShiftMask) != 0;
  input.control = (event.state & ControlMask) != 0;
  return input;
}

std::string X11Input::characters(XKeyEvent& event) {
  if (event.type != KeyPress || (event.state & Mod1Mask) != 0) {
    return {};
  }
  char latin1[16];
  KeySym keysym = NoSymbol;
  int length = XLookupString(&event, latin1, sizeof latin1, &keysym, nullptr);
  // XLookupString applies Shift, Lock and Control; its bytes are Latin-1 (Control+A gives 0x01).
  // Keysyms beyond Latin-1 give no bytes and are converted here.
  if (length == 1) {
    return cp932Of(static_cast<unsigned char>(latin1[0]));
  }
  char32_t character = codePoint(keysym);
  if (character == 0) {
    return {};
  }
  return cp932Of(character);
}

std::optional<MouseInput> X11Input::button(const XButtonEvent& event) {
  bool press = event.type == ButtonPress;
  WPARAM flags = keyState(event.state);
  UINT message = 0;
  WPARAM buttonFlag = 0;
  switch (event.button) {
  case Button1:
    message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    buttonFlag = MK_LBUTTON;
    break;
  case Button2:
    message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    buttonFlag = MK_MBUTTON;
    break;
  case Button3:
    message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    buttonFlag = MK_RBUTTON;
    break;
  case Button4:
  case Button5: {
    if (!press) {
      return std::nullopt;
    }
    int delta = event.button == Button4 ? wheelDelta : -wheelDelta;
    WPARAM wheel = (static_cast<WPARAM>(static_cast<WORD>(static_cast<SHORT>(delta))) << 16) | (flags & 0xFFFF);
    return MouseInput{WM_MOUSEWHEEL, event.x, event.y, wheel};
  }
  default:
    return std::nullopt;
  }
  // X gives the state from before the event; the platform's flags tell the state after it.
  flags = press ? (flags | buttonFlag) : (flags & ~buttonFlag);
  return MouseInput{message, event.x, event.y, flags};
}

MouseInput X11Input::motion(const XMotionEvent& event) {
  return MouseInput{WM_MOUSEMOVE, event.x, event.y, keyState(event.state)};
}

} // namespace platform
