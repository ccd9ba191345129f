// bench_gui_first_frame: the time from starting zarnok-mirrors to the first frame of its main
// window, under an Xvfb of its own. "First frame" is the moment the window, once mapped, shows
// pixels of its own at its centre (the server's black root is what an unpainted window shows).
// Measured the same way, in the same run and turn by turn, for a bare Xlib program that only maps
// a window and fills it: the part of the time that any X program pays. Goal: median < 150 ms.
//
//   bench_gui_first_frame [runs]

#include "tests/support/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* BASELINE_CLASS = "bench-Baseline";

// The bare program: map a window, fill it on its first Expose, then wait to be killed.
int runBaselineClient() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return 1;
  }
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 36, 55, 432, 133, 0, 0, 0);
  XClassHint hint{const_cast<char*>("bench"), const_cast<char*>(BASELINE_CLASS)};
  XSetClassHint(display, window, &hint);
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, 0xD4D0C8);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == Expose) {
      XFillRectangle(display, window, gc, 0, 0, 432, 133);
      XFlush(display);
    }
  }
}

bool hasClass(Display* display, Window window, const char* wanted) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) {
    return false;
  }
  bool same = hint.res_class != nullptr && std::strcmp(hint.res_class, wanted) == 0;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return same;
}

unsigned long centrePixel(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
    return 0;
  }
  XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) {
    return 0;
  }
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// Starts `argv` and returns the seconds until a window of the class shows non-black pixels at its
// centre; negative when none does within 10 s.
double timeToFirstFrame(Display* watcher, const std::string& display, const std::vector<std::string>& argv,
                        const char* windowClass, const std::string& directory) {
  XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
  XSync(watcher, True);
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    if (chdir(directory.c_str()) != 0) {
      _exit(126);
    }
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
      arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  double seconds = -1;
  Window window = None;
  Clock::time_point limit = start + std::chrono::seconds(10);
  while (Clock::now() < limit && seconds < 0) {
    while (window == None && XPending(watcher) > 0) {
      XEvent event;
      XNextEvent(watcher, &event);
      if (event.type == MapNotify && hasClass(watcher, event.xmap.window, windowClass)) {
        window = event.xmap.window;
      }
    }
    if (window != None && centrePixel(watcher, window) != 0) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    if (window == None) {
      pollfd ready{ConnectionNumber(watcher), POLLIN, 0};
      poll(&ready, 1, 5);
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  XSelectInput(watcher, DefaultRootWindow(watcher), NoEventMask);
  XSync(watcher, True);
  return seconds;
}

double median(std::vector<double> values) {
  if (values.empty()) {
    return -1;
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--baseline-client") == 0) {
    return runBaselineClient();
  }
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  if (!support::Xvfb::available()) {
    std::fprintf(stderr, "bench_gui_first_frame: Xvfb is not installed\n");
    return 2;
  }
  support::Xvfb server;
  Display* watcher = XOpenDisplay(server.display().c_str());
  if (watcher == nullptr) {
    std::fprintf(stderr, "bench_gui_first_frame: Xvfb did not start\n");
    return 2;
  }
  // The page cannot be fetched (nothing listens there): the window still opens and is drawn at
  // once, and the run is ended as soon as its first frame is seen.
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("zarnok-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "qvsetting.txt") << "page\thttp://127.0.0.1:9/downloadsite.html\n";
  std::string program = std::string(TAMSA_BINARY_DIR) + "/app/zarnok-mirrors";
  std::string self = std::filesystem::canonical("/proc/self/exe").string();

  std::vector<double> programTimes;
  std::vector<double> baselineTimes;
  for (int run = 0; run < runs; ++run) {
    double baseline =
        timeToFirstFrame(watcher, server.display(), {self, "--baseline-client"}, BASELINE_CLASS, directory);
    double measured = timeToFirstFrame(watcher, server.display(), {program}, "tamsa-Window", directory);
    if (baseline >= 0) {
      baselineTimes.push_back(baseline);
    }
    if (measured >= 0) {
      programTimes.push_back(measured);
    }
  }
  XCloseDisplay(watcher);
  std::filesystem::remove_all(directory);

  std::printf("first frame under Xvfb, %d runs each (median, min, max in ms)\n", runs);
  auto report = [](const char* name, const std::vector<double>& times) {
    if (times.empty()) {
      std::printf("  %-32s no frame seen\n", name);
      return;
    }
    std::printf("  %-32s %7.1f %7.1f %7.1f  (%zu frames)\n", name, median(times) * 1000,
                *std::min_element(times.begin(), times.end()) * 1000,
                *std::max_element(times.begin(), times.end()) * 1000, times.size());
  };
  report("bare Xlib program (baseline)", baselineTimes);
  report("zarnok-mirrors", programTimes);
  double programMedian = median(programTimes);
  std::printf("goal: zarnok-mirrors median < 150 ms: %s\n",
              programMedian >= 0 && programMedian < 0.150 ? "met" : "NOT met");
  return programTimes.size() == static_cast<std::size_t>(runs) ? 0 : 1;
}
