#pragma once
// One connection to an X server, and the backend thread that alone calls Xlib on it.
//
// Other threads never touch the Display: they hand the backend thread tasks (post, call), and the
// thread wakes through an eventfd that it polls next to the connection's socket, so it sleeps while
// nothing happens. Events are dispatched through a table indexed by event type. When the server
// goes away, the lost handler runs once on the backend thread and frees every X resource its owner
// holds; the Display is closed right after it, the thread ends, and every later post or call
// reports false at once.
//
// | member                  | thread                              | blocks                        |
// |-------------------------|-------------------------------------|-------------------------------|
// | open, setHandler,       | the creator, before start           | open: one connection set-up   |
// |   setFilter, setTimer,  |                                     |                               |
// |   setLostHandler, start |                                     |                               |
// | post, wake              | any                                 | no                            |
// | call                    | any (runs inline on the backend)    | until the task has run        |
// | stop, destructor        | any but the backend thread          | until the thread has ended    |
// | display                 | the backend thread while it runs;   |                               |
// |                         |   any thread before start/after stop|                               |

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

class X11Connection {
public:
  using EventHandler = std::function<void(XEvent&)>;
  using Task = std::function<void()>;

  // Connects to the named display ($DISPLAY when name is null); null when it does not open.
  static std::unique_ptr<X11Connection> open(const char* name = nullptr);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  // Null once the connection was lost and closed.
  ::Display* display() const { return m_display; }
  // The display's name as the user would give it, for messages (":1").
  const std::string& name() const { return m_name; }

  void setHandler(int eventType, EventHandler handler);
  // Sees every event before its handler; an event it answers true for goes no further.
  void setFilter(std::function<bool(XEvent&)> filter);
  void setLostHandler(Task handler);
  // Runs on the backend thread after each round of tasks and events; answers when it is to run
  // again at the latest (nothing: once something else wakes the thread).
  void setTimer(std::function<std::optional<std::chrono::steady_clock::time_point>()> timer);
  void start();
  void stop();

  bool post(Task task);
  bool call(Task task);
  void wake();

  bool isBackendThread() const { return std::this_thread::get_id() == m_threadId.load(); }

private:
  X11Connection(::Display* display, int wakeFd);
  static void handleConnectionLoss(::Display* display, void* connection);
  void run();
  void runTasks();
  void dispatchEvents();
  void wait(std::optional<std::chrono::steady_clock::time_point> until);
  void finish();

  ::Display* m_display;
  std::string m_name;
  int m_wakeFd;
  std::array<EventHandler, LASTEvent> m_handlers;
  std::function<bool(XEvent&)> m_filter;
  Task m_lostHandler;
  std::function<std::optional<std::chrono::steady_clock::time_point>()> m_timer;
  std::thread m_thread;
  std::atomic<std::thread::id> m_threadId;
  std::atomic<bool> m_lost = false;

  std::mutex m_mutex;
  std::condition_variable m_progress;
  std::deque<Task> m_tasks;
  std::uint64_t m_posted = 0;
  std::uint64_t m_completed = 0;
  bool m_stopping = false;
  bool m_finished = false;
};

} // namespace platform
