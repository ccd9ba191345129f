#pragma once
// The measurement application run inside the test process on the headless display: the toolkit's
// entry runs on a thread of its own, which becomes the window thread, while the test drives the
// main window from its own thread through window messages and reads the clipboard, as a user's
// copy command would. The toolkit's entry can run once per process, so one pass per test binary
// run (each test is its own process under ctest).

#include "app/AppIcon.h"
#include "app/MainWindow.h"
#include "platform/api/Kernel.h"
#include "platform/api/KernelMemory.h"
#include "platform/api/User.h"
#include "ui/WinMain.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace hardening {

// The main window's handle once the entry has made it; read by the test's thread.
inline std::atomic<HWND>& mainWindow() {
  static std::atomic<HWND> window{nullptr};
  return window;
}

class InProcessProgram {
public:
  // Runs the program in a fresh working directory holding the given settings file.
  explicit InProcessProgram(const std::string& settings) {
    char pattern[] = "/tmp/zarnok-inprocess-XXXXXX";
    m_directory = mkdtemp(pattern);
    std::ofstream(m_directory + "/qvsetting.txt", std::ios::binary) << settings;
    m_started = chdir(m_directory.c_str()) == 0;
    if (!m_started) {
      return;
    }
    PlatformChooseDisplay(TRUE);
    zarnok::AppIcon::registerResource();
    m_entry = std::thread([this] {
      char commandLine[] = "";
      m_exitCode.store(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL));
      m_ended.store(true);
    });
  }

  ~InProcessProgram() {
    if (m_entry.joinable()) {
      HWND window = mainWindow().load();
      if (!m_ended.load() && window != nullptr) {
        PostMessageA(window, WM_CLOSE, 0, 0);
      }
      m_entry.join();
    }
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(m_directory, ignored);
  }

  InProcessProgram(const InProcessProgram&) = delete;
  InProcessProgram& operator=(const InProcessProgram&) = delete;

  // The main window, waiting up to the time given for the entry to make it.
  HWND window(int milliseconds) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (mainWindow().load() == nullptr && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return mainWindow().load();
  }

  bool started() const { return m_started; }
  bool ended() const { return m_ended.load(); }

  // Waits for the entry to return; its exit code, or none after the time given.
  std::optional<int> wait(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_ended.load() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!m_ended.load()) {
      return std::nullopt;
    }
    m_entry.join();
    return m_exitCode.load();
  }

  // Empties the clipboard, chooses the copy command of the system menu (its handling has ended
  // when the send returns) and answers the clipboard's text; none when the copy placed nothing.
  static std::optional<std::string> copy(HWND window) {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    SendMessageA(window, WM_SYSCOMMAND, zarnok::MainWindow::COPY_RESULTS_ID, 0);
    std::optional<std::string> text;
    if (!OpenClipboard(nullptr)) {
      return text;
    }
    if (HANDLE memory = GetClipboardData(CF_TEXT)) {
      SIZE_T size = GlobalSize(memory);
      if (const char* bytes = static_cast<const char*>(GlobalLock(memory))) {
        const void* end = std::memchr(bytes, '\0', size);
        text.emplace(bytes, end != nullptr ? static_cast<const char*>(end) - bytes : size);
        GlobalUnlock(memory);
      }
    }
    CloseClipboard();
    return text;
  }

private:
  std::string m_directory;
  bool m_started = false;
  std::thread m_entry;
  std::atomic<int> m_exitCode{-1};
  std::atomic<bool> m_ended{false};
};

} // namespace hardening

// The application's factory, as the program's main() supplies it; remembers the window for the test.
inline tamsa::Frame* makeMainWindowForTest() {
  auto* window = new zarnok::MainWindow();
  hardening::mainWindow().store(window->getHandle());
  return window;
}
