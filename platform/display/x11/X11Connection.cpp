#include "platform/display/x11/X11Connection.h"

#include "platform/display/x11/X11Diagnostics.h"
#include "platform/display/x11/X11ErrorTrap.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<X11Connection> X11Connection::open(const char* name) {
  X11ErrorTrap::install();
  ::Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    return nullptr;
  }
  int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::unique_ptr<X11Connection>(new X11Connection(display, wakeFd));
}

X11Connection::X11Connection(::Display* display, int wakeFd)
    : m_display(display), m_name(DisplayString(display)), m_wakeFd(wakeFd) {
  XSetIOErrorExitHandler(display, &X11Connection::handleConnectionLoss, this);
}

X11Connection::~X11Connection() {
  stop();
  if (m_display != nullptr) {
    XCloseDisplay(m_display);
  }
  ::close(m_wakeFd);
}

void X11Connection::setHandler(int eventType, EventHandler handler) {
  if (eventType >= 0 && eventType < LASTEvent) {
    m_handlers[static_cast<std::size_t>(eventType)] = std::move(handler);
  }
}

void X11Connection::setFilter(std::function<bool(XEvent&)> filter) { m_filter = std::move(filter); }

void X11Connection::setLostHandler(Task handler) { m_lostHandler = std::move(handler); }

void X11Connection::setTimer(std::function<std::optional<std::chrono::steady_clock::time_point>()> timer) {
  m_timer = std::move(timer);
}

void X11Connection::start() {
  std::lock_guard lock(m_mutex);
  if (m_thread.joinable() || m_finished) {
    return;
  }
  m_thread = std::thread([this] { run(); });
}

void X11Connection::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  wake();
  if (m_thread.joinable()) {
    m_thread.join();
  }
  finish();
}

bool X11Connection::post(Task task) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_finished) {
      return false;
    }
    m_tasks.push_back(std::move(task));
    ++m_posted;
  }
  wake();
  return true;
}

void X11Connection::wake() {
  // The counter only has to be non-zero for poll to see it; a full counter (EAGAIN) wakes as well.
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

bool X11Connection::call(Task task) {
  if (isBackendThread()) {
    if (m_lost) {
      return false;
    }
    task();
    return true;
  }
  std::uint64_t ticket;
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_finished) {
      return false;
    }
    m_tasks.push_back(std::move(task));
    ticket = ++m_posted;
  }
  wake();
  std::unique_lock lock(m_mutex);
  m_progress.wait(lock, [&] { return m_completed >= ticket || m_finished; });
  return m_completed >= ticket;
}

void X11Connection::handleConnectionLoss(::Display*, void* connection) {
  // Returning (instead of exiting, as Xlib would by default) leaves the Display marked dead: every
  // later Xlib call on it returns at once, and XCloseDisplay still frees it.
  static_cast<X11Connection*>(connection)->m_lost = true;
}

void X11Connection::run() {
  m_threadId = std::this_thread::get_id();
  for (;;) {
    runTasks();
    if (m_lost) {
      break;
    }
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) {
        break;
      }
    }
    dispatchEvents();
    if (m_lost) {
      break;
    }
    wait(m_timer ? m_timer() : std::nullopt);
  }
  if (m_lost) {
    // Xlib takes a dead connection only from the thread that saw it die (another thread's calls
    // on it can block for ever): the resources and the Display itself are freed here.
    if (m_lostHandler) {
      m_lostHandler();
    }
    XCloseDisplay(m_display);
    m_display = nullptr;
  }
  finish();
}

void X11Connection::runTasks() {
  // One batch at a time: tasks posted while it runs wait until the events have been dispatched, so
  // a caller that posts after a task returned sees the events that task brought in handled.
  std::deque<Task> tasks;
  {
    std::lock_guard lock(m_mutex);
    tasks.swap(m_tasks);
  }
  for (Task& task : tasks) {
    // After a loss the Display ignores every request, so the remaining tasks still run (and
    // their callers return) without reaching the server.
    task();
    {
      std::lock_guard lock(m_mutex);
      ++m_completed;
    }
    m_progress.notify_all();
  }
}

void X11Connection::dispatchEvents() {
  // XPending flushes the requests that the tasks made and reads what the server has sent.
  while (!m_lost && XPending(m_display) > 0) {
    XEvent event;
    XNextEvent(m_display, &event);
    if (m_filter && m_filter(event)) {
      continue;
    }
    if (event.type >= 0 && event.type < LASTEvent) {
      EventHandler& handler = m_handlers[static_cast<std::size_t>(event.type)];
      if (handler) {
        handler(event);
      }
    }
  }
}

void X11Connection::wait(std::optional<std::chrono::steady_clock::time_point> until) {
  // The timer's time is waited for to the next whole millisecond, so that it has come on waking.
  int timeout = -1;
  if (until) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now()).count();
    timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 60 * 60 * 1000));
  }
  pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
  int ready;
  do {
    ready = ::poll(fds, 2, timeout);
  } while (ready < 0 && errno == EINTR);
  if (fds[1].revents & POLLIN) {
    std::uint64_t count;
    [[maybe_unused]] ssize_t read = ::read(m_wakeFd, &count, sizeof count);
  }
}

void X11Connection::finish() {
  {
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_tasks.clear();
  }
  m_progress.notify_all();
}

} // namespace platform
