#pragma once
// An X server of the test's own (Xvfb on a free display number) and the X tools the window tests
// drive it with: xdotool to find windows, send keys and clicks, xclip to read the clipboard.
// POSIX; test code only.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace e2e {

class Xvfb {
public:
  Xvfb() {
    for (int number = 120 + getpid() % 300; number < 1000; ++number) {
      std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      struct stat info{};
      if (stat(lock.c_str(), &info) == 0) {
        continue;
      }
      m_display = ":" + std::to_string(number);
      m_pid = fork();
      if (m_pid == 0) {
        execlp("Xvfb", "Xvfb", m_display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
        _exit(127);
      }
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      for (int tries = 0; tries < 100; ++tries) {
        if (stat(socket.c_str(), &info) == 0) {
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      stop();
      return;
    }
  }
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ready() const { return m_pid > 0; }
  const std::string& display() const { return m_display; }

  // Runs a shell command with this display and answers its standard output.
  std::string run(const std::string& command) const {
    std::string line = "DISPLAY=" + m_display + " " + command;
    std::string output;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
      return output;
    }
    char chunk[4096];
    std::size_t count;
    while ((count = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
      output.append(chunk, count);
    }
    pclose(pipe);
    return output;
  }

  // The id of the first window whose name contains the text, waiting up to the time given; "" when none.
  std::string findWindow(const std::string& name, int milliseconds) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
      std::string found = run("xdotool search --name '" + name + "' 2>/dev/null | head -1");
      if (!found.empty()) {
        return found.substr(0, found.find('\n'));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return "";
  }

  std::string windowName(const std::string& window) const {
    std::string name = run("xdotool getwindowname " + window + " 2>/dev/null");
    return name.substr(0, name.find('\n'));
  }

private:
  void stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }

  std::string m_display;
  pid_t m_pid = -1;
};

} // namespace e2e
