// Files dropped on a window. A drop is handed to the window as WM_DROPFILES with an HDROP naming
// the files and the drop point; the procedure reads it and finishes it with DragFinish.

#include "platform/api/Kernel.h"
#include "platform/api/Shell.h"
#include "platform/api/User.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct Drop {
  POINT point{};
  bool inClient = true;
  std::vector<std::string> files;
};

struct DropTable {
  std::mutex mutex;
  std::set<HWND> accepting;
  std::map<HDROP, Drop> drops;
};

DropTable& table() {
  static DropTable instance;
  return instance;
}

} // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
  DropTable& drops = table();
  std::lock_guard lock(drops.mutex);
  if (accept) {
    drops.accepting.insert(window);
  } else {
    drops.accepting.erase(window);
  }
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  DropTable& drops = table();
  std::lock_guard lock(drops.mutex);
  auto it = drops.drops.find(drop);
  if (it == drops.drops.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const std::vector<std::string>& files = it->second.files;
  if (index == 0xFFFFFFFF) {
    return static_cast<UINT>(files.size());
  }
  if (index >= files.size()) {
    return 0;
  }
  const std::string& name = files[index];
  if (!buffer) {
    return static_cast<UINT>(name.size());
  }
  if (size == 0) {
    return 0;
  }
  std::size_t length = std::min<std::size_t>(name.size(), size - 1);
  std::memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
  return static_cast<UINT>(length);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  DropTable& drops = table();
  std::lock_guard lock(drops.mutex);
  auto it = drops.drops.find(drop);
  if (it == drops.drops.end() || !point) {
    return FALSE;
  }
  *point = it->second.point;
  return it->second.inClient ? TRUE : FALSE;
}

void DragFinish(HDROP drop) {
  DropTable& drops = table();
  std::lock_guard lock(drops.mutex);
  drops.drops.erase(drop);
}
