/*
 * Holds the process's single clipboard and the rules for using it. A thread opens it, may then
 * empty it, place text or read it, and closes it; those calls fail for a thread that does not have
 * it open. Emptying or placing data makes the window named at opening the owner. One mutex guards
 * the state, while freeing blocks and telling the display wait until it is released. The API
 * functions at the end only forward to the instance.
 */
#include "platform/user/Clipboard.h"

#include "platform/api/Kernel.h"
#include "platform/api/KernelMemory.h"
#include "platform/user/WindowManager.h"
#include "platform/user/LockedWindow.h"

#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr DWORD errorClipboardNotOpen = 1418;

// The text of a CF_TEXT block: its bytes up to the first NUL, never past the block's end.
std::string textOf(HANDLE memory) {
  SIZE_T size = GlobalSize(memory);
  const char* bytes = static_cast<const char*>(GlobalLock(memory));
  if (!bytes) {
    return {};
  }
  // The search is bounded by the block's size, so a block without a NUL yields all its bytes.
  const void* end = std::memchr(bytes, '\0', size);
  std::string text(bytes, end ? static_cast<const char*>(end) - bytes : size);
  GlobalUnlock(memory);
  return text;
}

} // namespace

Clipboard& Clipboard::instance() {
  // Never destroyed: the last text placed stays the clipboard's until the process ends.
  static Clipboard& clipboard = *new Clipboard;
  return clipboard;
}

// The caller must hold m_mutex, as both fields are read here without locking.
bool Clipboard::openedByCaller() const { return m_open && m_openThread == GetCurrentThreadId(); }

bool Clipboard::open(HWND owner) {
  if (owner && !LockedWindow(owner)) {
    return false;
  }
  std::lock_guard lock(m_mutex);
  // The thread that has it open may open it again, which just changes the window. Openings are not
  // counted: one close ends them all.
  if (m_open && m_openThread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  m_open = true;
  m_openThread = GetCurrentThreadId();
  m_openWindow = owner;
  return true;
}

bool Clipboard::close() {
  std::lock_guard lock(m_mutex);
  if (!openedByCaller()) {
    SetLastError(errorClipboardNotOpen);
    return false;
  }
  m_open = false;
  m_openThread = 0;
  m_openWindow = nullptr;
  return true;
}

bool Clipboard::empty() {
  std::vector<HANDLE> freed;
  {
    std::lock_guard lock(m_mutex);
    if (!openedByCaller()) {
      SetLastError(errorClipboardNotOpen);
      return false;
    }
    for (auto& [format, block] : m_blocks) {
      freed.push_back(block);
    }
    m_blocks.clear();
    // The owner may become null here, when the clipboard was opened without a window.
    m_owner = m_openWindow;
  }
  for (HANDLE block : freed) {
    GlobalFree(block);
  }
  return true;
}

HANDLE Clipboard::setData(UINT format, HANDLE memory) {
  if (format != CF_TEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A null handle passes this test on purpose: further down it removes the format's block. An
  // unknown or empty block is refused before anything changes.
  if (memory && GlobalSize(memory) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE replaced = nullptr;
  {
    std::lock_guard lock(m_mutex);
    if (!openedByCaller()) {
      SetLastError(errorClipboardNotOpen);
      return nullptr;
    }
    auto it = m_blocks.find(format);
    // Placing the same handle again must not free it, since it stays in the table.
    if (it != m_blocks.end() && it->second != memory) {
      replaced = it->second;
    }
    if (memory) {
      m_blocks[format] = memory;
    } else {
      m_blocks.erase(format);
    }
    m_owner = m_openWindow;
  }
  if (replaced) {
    GlobalFree(replaced);
  }
  if (memory) {
    WindowManager::instance().display().setClipboardText(textOf(memory));
  }
  return memory;
}

// The block still belongs to the clipboard: the caller must not free it, and the handle dies when
// the clipboard is emptied or the text replaced.
HANDLE Clipboard::data(UINT format) {
  std::lock_guard lock(m_mutex);
  if (!openedByCaller()) {
    SetLastError(errorClipboardNotOpen);
    return nullptr;
  }
  auto it = m_blocks.find(format);
  return it == m_blocks.end() ? nullptr : it->second;
}

HWND Clipboard::owner() {
  std::lock_guard lock(m_mutex);
  return m_owner;
}

// Drops the window from both roles but leaves the clipboard open: the thread that opened it still
// has to close it.
void Clipboard::windowDestroyed(HWND window) {
  std::lock_guard lock(m_mutex);
  if (m_owner == window) {
    m_owner = nullptr;
  }
  if (m_openWindow == window) {
    m_openWindow = nullptr;
  }
}

} // namespace platform

using platform::Clipboard;

BOOL OpenClipboard(HWND owner) { return Clipboard::instance().open(owner) ? TRUE : FALSE; }
BOOL CloseClipboard() { return Clipboard::instance().close() ? TRUE : FALSE; }
BOOL EmptyClipboard() { return Clipboard::instance().empty() ? TRUE : FALSE; }
HANDLE SetClipboardData(UINT format, HANDLE memory) { return Clipboard::instance().setData(format, memory); }
HANDLE GetClipboardData(UINT format) { return Clipboard::instance().data(format); }
HWND GetClipboardOwner() { return Clipboard::instance().owner(); }
