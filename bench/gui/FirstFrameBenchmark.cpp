// bench_gui_first_frame: the time from starting zarnok-mirrors to the first complete frame of its
// main window, under an Xvfb of its own, next to a bare Xlib program that only maps a window and
// fills it, measured the same way in the same run, the two taking turns (each goes first in every
// other run). Goal: zarnok-mirrors' median at most 2 x the bare program's.
//
// A "complete frame" is the window's settled picture: every change of the window's pixels is
// caught through the DAMAGE extension and read back, and once nothing has changed for a while,
// the first moment the window showed its last picture is the time of the first complete frame.
// Any other picture the window showed before it (a blank face before the text, half a header) is
// counted and reported. The page address points at a socket that takes the connection and never
// answers, so that nothing but the window's own first painting changes it.
//
//   bench_gui_first_frame [runs] [cpus]     e.g. bench_gui_first_frame 15 2-4
//
// With `cpus` (a list such as "2,3" or "2-4"), the X server, the watcher and both programs run on
// those processors only.

#include "tests/support/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* BASELINE_NAME = "bench";
constexpr const char* BASELINE_CLASS = "bench-Baseline";
constexpr const char* PROGRAM_NAME = "zarnok-mirrors";
constexpr const char* PROGRAM_CLASS = "Zarnok-mirrors";
// How long the window must stay unchanged for its picture to count as settled.
constexpr auto SETTLED_AFTER = std::chrono::milliseconds(500);

// The bare program: map a window, fill it on its first Expose, then wait to be killed.
int runBaselineClient() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return 1;
  }
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 36, 55, 432, 133, 0, 0, 0);
  XClassHint hint{const_cast<char*>(BASELINE_NAME), const_cast<char*>(BASELINE_CLASS)};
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

bool hasClass(Display* display, Window window, const char* name, const char* windowClass) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) {
    return false;
  }
  bool same = hint.res_name != nullptr && std::strcmp(hint.res_name, name) == 0 && hint.res_class != nullptr &&
              std::strcmp(hint.res_class, windowClass) == 0;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return same;
}

// The window's pixels as the server shows them; empty while it is not viewable.
std::vector<std::uint32_t> windowPixels(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
    return {};
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    return {};
  }
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(attributes.width) * attributes.height);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
  }
  XDestroyImage(image);
  return pixels;
}

struct Picture {
  double seconds;
  std::vector<std::uint32_t> pixels;
};

struct Run {
  double complete = -1;     // seconds to the first complete frame; negative when none was seen
  double firstPicture = -1; // seconds to the first picture of the window's own, complete or not
  int earlierPictures = 0;
};

struct Watcher {
  Display* display;
  int damageEvent;
};

// Starts `argv` and follows the window of the given name and class from its mapping until its
// picture has settled (or 10 s have passed).
Run watchStart(const Watcher& watcher, const std::string& display, const std::vector<std::string>& argv,
               const char* name, const char* windowClass, const std::string& directory) {
  Display* server = watcher.display;
  XSelectInput(server, DefaultRootWindow(server), SubstructureNotifyMask);
  XSync(server, True);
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
  std::vector<Picture> pictures;
  Window window = None;
  Damage damage = None;
  Clock::time_point lastChange = start;
  auto look = [&] {
    std::vector<std::uint32_t> pixels = windowPixels(server, window);
    Clock::time_point now = Clock::now();
    if (pixels.empty() || (!pictures.empty() && pictures.back().pixels == pixels)) {
      return;
    }
    pictures.push_back({std::chrono::duration<double>(now - start).count(), std::move(pixels)});
    lastChange = now;
  };
  Clock::time_point limit = start + std::chrono::seconds(10);
  for (;;) {
    Clock::time_point now = Clock::now();
    if (now >= limit || (!pictures.empty() && now - lastChange >= SETTLED_AFTER)) {
      break;
    }
    bool changed = false;
    while (XPending(server) > 0) {
      XEvent event;
      XNextEvent(server, &event);
      if (window == None && event.type == MapNotify && hasClass(server, event.xmap.window, name, windowClass)) {
        window = event.xmap.window;
        // Whatever the window drew before this is read by the first look below.
        damage = XDamageCreate(server, window, XDamageReportNonEmpty);
        changed = true;
      } else if (damage != None && event.type == watcher.damageEvent + XDamageNotify) {
        XDamageSubtract(server, damage, None, None);
        changed = true;
      }
    }
    if (changed) {
      look();
      continue;
    }
    pollfd ready{ConnectionNumber(server), POLLIN, 0};
    poll(&ready, 1, 5);
  }
  if (damage != None) {
    // Before the client ends: its window's end takes the damage object with it.
    XDamageDestroy(server, damage);
    XSync(server, False);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  XSelectInput(server, DefaultRootWindow(server), NoEventMask);
  XSync(server, True);

  Run run;
  if (pictures.empty()) {
    return run;
  }
  const std::vector<std::uint32_t>& settled = pictures.back().pixels;
  for (const Picture& picture : pictures) {
    // What an unpainted window shows over the black root is no picture of its own.
    bool black =
        std::all_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint32_t pixel) { return pixel == 0; });
    if (!black && run.firstPicture < 0) {
      run.firstPicture = picture.seconds;
    }
    if (picture.pixels == settled) {
      run.complete = picture.seconds;
      break;
    }
    if (!black) {
      ++run.earlierPictures;
    }
  }
  return run;
}

double median(std::vector<double> values) {
  if (values.empty()) {
    return -1;
  }
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// "2,3" or "2-4" or "2-3,6".
bool parseCpus(const std::string& list, cpu_set_t& cpus) {
  CPU_ZERO(&cpus);
  std::stringstream parts(list);
  std::string part;
  while (std::getline(parts, part, ',')) {
    int first = 0;
    int last = 0;
    char dash = 0;
    std::stringstream range(part);
    if (!(range >> first)) {
      return false;
    }
    last = first;
    if (range >> dash && (dash != '-' || !(range >> last))) {
      return false;
    }
    for (int cpu = first; cpu <= last; ++cpu) {
      CPU_SET(cpu, &cpus);
    }
  }
  return CPU_COUNT(&cpus) > 0;
}

std::string cpuList() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) {
    return "?";
  }
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &cpus)) {
      list += (list.empty() ? "" : ",") + std::to_string(cpu);
    }
  }
  return list;
}

// A socket that takes connections and never answers: the program's page fetch waits on it.
int silentServer(int& port) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 128) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--baseline-client") == 0) {
    return runBaselineClient();
  }
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  if (argc > 2) {
    cpu_set_t cpus;
    if (!parseCpus(argv[2], cpus) || sched_setaffinity(0, sizeof cpus, &cpus) != 0) {
      std::fprintf(stderr, "bench_gui_first_frame: cannot run on CPUs \"%s\"\n", argv[2]);
      return 2;
    }
  }
  if (!support::Xvfb::available()) {
    std::fprintf(stderr, "bench_gui_first_frame: Xvfb is not installed\n");
    return 2;
  }
  support::Xvfb server;
  Watcher watcher{XOpenDisplay(server.display().c_str()), 0};
  int damageError = 0;
  if (watcher.display == nullptr) {
    std::fprintf(stderr, "bench_gui_first_frame: Xvfb did not start (display \"%s\"): %s\n", server.display().c_str(),
                 server.log().c_str());
    return 2;
  }
  int damageMajor = 1;
  int damageMinor = 1;
  // The version is asked first: the server takes no DAMAGE request from a client that has not.
  if (!XDamageQueryExtension(watcher.display, &watcher.damageEvent, &damageError) ||
      !XDamageQueryVersion(watcher.display, &damageMajor, &damageMinor)) {
    std::fprintf(stderr, "bench_gui_first_frame: the X server has no DAMAGE extension\n");
    return 2;
  }
  int port = 0;
  int listener = silentServer(port);
  if (listener < 0) {
    std::fprintf(stderr, "bench_gui_first_frame: cannot listen on loopback\n");
    return 2;
  }
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("zarnok-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "qvsetting.txt") << "page\thttp://127.0.0.1:" << port << "/downloadsite.html\n";
  std::string program = std::string(TAMSA_BINARY_DIR) + "/app/zarnok-mirrors";
  std::string self = std::filesystem::canonical("/proc/self/exe").string();

  struct Subject {
    const char* label;
    std::vector<std::string> argv;
    const char* name;
    const char* windowClass;
    std::vector<double> times;
    std::vector<double> firstPictures;
    int earlierPictures = 0; // the most in one run
  };
  Subject baseline{"bare Xlib program (baseline)", {self, "--baseline-client"}, BASELINE_NAME, BASELINE_CLASS, {}, {}};
  Subject measured{"zarnok-mirrors", {program}, PROGRAM_NAME, PROGRAM_CLASS, {}, {}};
  for (int run = 0; run < runs; ++run) {
    Subject* order[2] = {&baseline, &measured};
    if (run % 2 == 1) {
      std::swap(order[0], order[1]);
    }
    for (Subject* subject : order) {
      Run result = watchStart(watcher, server.display(), subject->argv, subject->name, subject->windowClass, directory);
      if (result.complete >= 0) {
        subject->times.push_back(result.complete);
        subject->firstPictures.push_back(result.firstPicture);
      }
      subject->earlierPictures = std::max(subject->earlierPictures, result.earlierPictures);
    }
  }
  XCloseDisplay(watcher.display);
  close(listener);
  std::filesystem::remove_all(directory);

  std::printf("first complete frame under Xvfb, %d runs each, taking turns, on CPUs %s\n", runs, cpuList().c_str());
  std::printf("  %-32s %7s %7s %7s  %-14s %s\n", "complete frame (ms)", "median", "min", "max", "first picture",
              "pictures before the complete one");
  auto report = [](const Subject& subject) {
    if (subject.times.empty()) {
      std::printf("  %-32s no frame seen\n", subject.label);
      return;
    }
    std::printf("  %-32s %7.1f %7.1f %7.1f  %7.1f        at most %d a run (%zu runs seen)\n", subject.label,
                median(subject.times) * 1000, *std::min_element(subject.times.begin(), subject.times.end()) * 1000,
                *std::max_element(subject.times.begin(), subject.times.end()) * 1000,
                median(subject.firstPictures) * 1000, subject.earlierPictures, subject.times.size());
  };
  report(baseline);
  report(measured);
  double ratio =
      baseline.times.empty() || measured.times.empty() ? -1 : median(measured.times) / median(baseline.times);
  if (ratio >= 0) {
    std::printf("zarnok-mirrors / baseline: %.2f x (goal: at most 2 x): %s\n", ratio, ratio <= 2 ? "met" : "NOT met");
  }
  return measured.times.size() == static_cast<std::size_t>(runs) ? 0 : 1;
}
