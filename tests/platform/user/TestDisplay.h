#pragma once
// The headless display every test of this binary shares (a process chooses its display once),
// plus a window thread that tests can hand work to.

#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/display/headless/HeadlessDisplay.h"
#include "platform/kernel/CodePage.h"

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

inline platform::HeadlessDisplay& display() {
  static platform::HeadlessDisplay& shared = []() -> platform::HeadlessDisplay& {
    platform::HeadlessOptions options;
    options.showsDialogs = true;
    return platform::useHeadlessDisplay(options);
  }();
  return shared;
}

// Japanese text as the platform's A-functions take it: this file is UTF-8, they want CP932.
inline std::string cp932(const char8_t* utf8) {
  return platform::CodePage::fromUtf8(reinterpret_cast<const char*>(utf8));
}

// Records the messages a window procedure sees.
struct MessageLog {
  std::vector<std::pair<HWND, UINT>> entries;
  bool contains(UINT message) const {
    for (auto& entry : entries) {
      if (entry.second == message) {
        return true;
      }
    }
    return false;
  }
};

// Registers a class once per name with the given procedure.
inline void registerClass(const char* name, WNDPROC procedure, HBRUSH background = nullptr) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = name;
  windowClass.hbrBackground = background;
  RegisterClassA(&windowClass);
}

// Runs the standard message loop until the quit message, and answers its code.
inline int runMessageLoop() {
  MSG message{};
  int result;
  while ((result = GetMessageA(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

// A thread that owns windows: `setUp` runs on it first (making its windows), then it runs the
// message loop until the quit message.
class WindowThread {
public:
  explicit WindowThread(std::function<void()> setUp) {
    std::promise<void> ready;
    m_ready = ready.get_future();
    m_thread = std::thread([this, setUp = std::move(setUp), ready = std::move(ready)]() mutable {
      m_threadId = GetCurrentThreadId();
      setUp();
      ready.set_value();
      m_exitCode = runMessageLoop();
    });
    m_ready.wait();
  }
  ~WindowThread() {
    if (m_thread.joinable()) {
      PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
      m_thread.join();
    }
  }
  // Ends the loop the way a quit message would and answers the loop's result.
  int join() {
    m_thread.join();
    return m_exitCode;
  }
  DWORD threadId() const { return m_threadId; }

private:
  std::future<void> m_ready;
  std::thread m_thread;
  DWORD m_threadId = 0;
  int m_exitCode = 0;
};

} // namespace testsupport
