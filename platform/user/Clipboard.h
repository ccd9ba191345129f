#pragma once
// The clipboard: which thread has it open, which window owns it, and the blocks placed on it. A
// block placed with SetClipboardData belongs to the clipboard, which frees it when the clipboard
// is emptied again. The display is told each new text so that other programs can paste it.

#include "platform/api/User.h"

#include <map>
#include <mutex>

namespace platform {

class Clipboard {
public:
  static Clipboard& instance();

  bool open(HWND owner);
  bool close();
  bool empty();
  HANDLE setData(UINT format, HANDLE memory);
  HANDLE data(UINT format);
  HWND owner();
  void windowDestroyed(HWND window);

private:
  Clipboard() = default;
  bool openedByCaller() const;

  std::mutex m_mutex;
  DWORD m_openThread = 0;
  bool m_open = false;
  HWND m_openWindow = nullptr;
  HWND m_owner = nullptr;
  std::map<UINT, HANDLE> m_blocks;
};

} // namespace platform
