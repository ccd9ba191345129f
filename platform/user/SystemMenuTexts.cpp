// The standard system menu, in the texts of SystemMenuTexts.txt.

#include "platform/user/MenuTable.h"
#include "platform/user/SystemMenuTexts.h"

namespace platform {

// The ids are system commands: SC_CLOSE here is the value nextMessage puts in wParam for a close
// request. Each call builds a new list, so a caller can change its own without touching another's.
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
      item(SC_RESTORE, systemMenuTexts::RESTORE_ITEM),   item(SC_MOVE, systemMenuTexts::MOVE_ITEM),
      item(SC_SIZE, systemMenuTexts::SIZE_ITEM),         item(SC_MINIMIZE, systemMenuTexts::MINIMIZE_ITEM),
      item(SC_MAXIMIZE, systemMenuTexts::MAXIMIZE_ITEM), separator,
      item(SC_CLOSE, systemMenuTexts::CLOSE_ITEM),
  };
}

} // namespace platform
