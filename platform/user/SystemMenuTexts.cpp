// The standard system menu. This file holds Japanese text and is compiled to CP932.

#include "platform/user/MenuTable.h"

namespace platform {

std::vector<MenuItem> standardSystemMenu() {
  auto item = [](UINT id, const char* text) {
    MenuItem entry;
    entry.id = id;
    entry.text = text;
    return entry;
  };
  MenuItem separator;
  separator.type = MFT_SEPARATOR;
  return {
      item(SC_RESTORE, "元のサイズに戻す(&R)"),
      item(SC_MOVE, "移動(&M)"),
      item(SC_SIZE, "サイズ変更(&S)"),
      item(SC_MINIMIZE, "最小化(&N)"),
      item(SC_MAXIMIZE, "最大化(&X)"),
      separator,
      item(SC_CLOSE, "閉じる(&C)\tAlt+F4"),
  };
}

} // namespace platform
