#pragma once
// Fixtures for running the real program against a network of its own: a mirror-list page server
// that also records what it is asked (and so serves as a recording proxy), FTP greeters on port 21
// with chosen behaviour, a builder for mirror-list pages, and a runner that starts the program in
// a working directory of its own and collects its standard output, standard error and exit code.
// Meant for a private network namespace as root (ports 21 and 80, any 127.x address); the ICMP
// echo responder comes from tools/icmp-responder. POSIX; test code only.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

inline int listenOn(const char* address, int port) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &where.sin_addr);
  if (bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(listener, 16) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

// Milliseconds of a "%d.%03d秒" result text; -1 for anything else.
inline int millisecondsOf(const std::string& time) {
  int seconds = 0;
  int thousandths = 0;
  char rest[16] = {};
  if (std::sscanf(time.c_str(), "%d.%3d%15s", &seconds, &thousandths, rest) != 3 || std::string(rest) != "秒") {
    return -1;
  }
  return seconds * 1000 + thousandths;
}

// Reads a child's standard output and standard error into the strings given until both end or the
// deadline passes; returns how many of the two are still open (0 when the child closed both).
inline int readOutputs(int out, int err, std::chrono::steady_clock::time_point deadline, std::string& outText,
                       std::string& errText) {
  pollfd entries[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&outText, &errText};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || poll(entries, 2, static_cast<int>(left)) <= 0) {
      break;
    }
    for (int index = 0; index < 2; ++index) {
      if (entries[index].revents == 0) {
        continue;
      }
      char chunk[65536];
      ssize_t count = read(entries[index].fd, chunk, sizeof chunk);
      if (count <= 0) {
        entries[index].fd = -1;
        --open;
      } else {
        sinks[index]->append(chunk, static_cast<std::size_t>(count));
      }
    }
  }
  return open;
}

// Accepts connections on one address and port until destroyed, each handled on its own thread.
class Server {
public:
  Server(const char* address, int port) : m_listener(listenOn(address, port)) {}
  virtual ~Server() { stop(); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool listening() const { return m_listener >= 0; }

  // Starts accepting; called by the subclass once it is fully made.
  void run() {
    if (m_listener >= 0) {
      m_acceptor = std::thread([this] { acceptLoop(); });
    }
  }

  void stop() {
    if (m_stopped.exchange(true)) {
      return;
    }
    if (m_listener >= 0) {
      shutdown(m_listener, SHUT_RDWR);
    }
    if (m_acceptor.joinable()) {
      m_acceptor.join();
    }
    for (std::thread& connection : m_connections) {
      connection.join();
    }
    if (m_listener >= 0) {
      close(m_listener);
    }
  }

  // Stops listening, so that later connects are refused; connections already accepted go on.
  void closeListener() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_listener >= 0) {
      shutdown(m_listener, SHUT_RDWR);
    }
  }

protected:
  // Serves one accepted connection, whose number counts from 0; closes it when done.
  virtual void serve(int connection, int number) = 0;

  // Reads a request up to the end of its header block; gives up after 5 s of silence, or when the
  // peer closes, and returns what came.
  static std::string readRequestHead(int connection) {
    std::string request;
    char chunk[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd entry{connection, POLLIN, 0};
      if (poll(&entry, 1, 5000) <= 0) {
        break;
      }
      ssize_t received = recv(connection, chunk, sizeof chunk, 0);
      if (received <= 0) {
        break;
      }
      request.append(chunk, static_cast<std::size_t>(received));
    }
    return request;
  }

  // False once the peer stops taking bytes.
  static bool sendAll(int connection, const char* bytes, std::size_t count) {
    for (std::size_t sent = 0; sent < count;) {
      ssize_t done = send(connection, bytes + sent, count - sent, MSG_NOSIGNAL);
      if (done <= 0) {
        return false;
      }
      sent += static_cast<std::size_t>(done);
    }
    return true;
  }

  bool stopping() const { return m_stopped.load(); }

  // Waits up to the time given, or less when the server stops or the peer closes.
  void pause(int connection, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stopping()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        return;
      }
      pollfd entry{connection, POLLRDHUP, 0};
      if (poll(&entry, 1, static_cast<int>(left < 50 ? left : 50)) > 0) {
        return;
      }
    }
  }

private:
  void acceptLoop() {
    for (int number = 0;; ++number) {
      int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        return;
      }
      m_connections.emplace_back([this, connection, number] { serve(connection, number); });
    }
  }

  int m_listener;
  std::mutex m_mutex;
  std::atomic<bool> m_stopped{false};
  std::thread m_acceptor;
  std::vector<std::thread> m_connections;
};

// Answers every request with "HTTP/1.0 200 OK", a blank line and the page, then closes; keeps
// every request's bytes up to the end of its header block.
class PageServer : public Server {
public:
  PageServer(const char* address, int port, std::string page) : Server(address, port), m_page(std::move(page)) {
    run();
  }
  ~PageServer() override { stop(); }

  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
  }

protected:
  void serve(int connection, int) override {
    std::string request = readRequestHead(connection);
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_requests.push_back(request);
    }
    std::string response = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + m_page;
    sendAll(connection, response.data(), response.size());
    close(connection);
  }

private:
  std::string m_page;
  std::mutex m_mutex;
  std::vector<std::string> m_requests;
};

// What a greeter does with its n-th connection.
struct Greeting {
  enum Kind { AFTER_DELAY, SILENT, CLOSE_AT_ONCE } kind;
  int delay = 0;
  static Greeting after(int milliseconds) { return {AFTER_DELAY, milliseconds}; }
  static Greeting silent() { return {SILENT, 0}; }
  static Greeting closeAtOnce() { return {CLOSE_AT_ONCE, 0}; }
};

// An FTP server that only greets, on port 21 of one address. Its connections follow the given
// list in turn; once the list is used up it stops listening, so further connects are refused.
class FtpGreeter : public Server {
public:
  FtpGreeter(const char* address, std::vector<Greeting> greetings)
      : Server(address, 21), m_greetings(std::move(greetings)) {
    if (m_greetings.empty()) {
      closeListener();
    }
    run();
  }
  ~FtpGreeter() override { stop(); }

  // Connections accepted so far.
  int connections() const { return m_accepted.load(); }

protected:
  void serve(int connection, int number) override {
    ++m_accepted;
    if (static_cast<std::size_t>(number) + 1 >= m_greetings.size()) {
      closeListener();
    }
    Greeting greeting = static_cast<std::size_t>(number) < m_greetings.size() ? m_greetings[number] : Greeting::closeAtOnce();
    switch (greeting.kind) {
    case Greeting::AFTER_DELAY: {
      pause(connection, greeting.delay);
      static constexpr char text[] = "220 greeter ready\r\n";
      send(connection, text, sizeof text - 1, MSG_NOSIGNAL);
      break;
    }
    case Greeting::SILENT:
      pause(connection, 600000);
      break;
    case Greeting::CLOSE_AT_ONCE:
      break;
    }
    close(connection);
  }

private:
  std::vector<Greeting> m_greetings;
  std::atomic<int> m_accepted{0};
};

struct Mirror {
  std::string abbreviation;
  std::string name;
  std::string address;
};

// A mirror-list page in the form the program reads: one table row of three lines per mirror.
inline std::string mirrorListPage(const std::vector<Mirror>& mirrors) {
  std::string page = "<HTML>\r\n<HEAD><TITLE>Zarnok mirrors</TITLE></HEAD>\r\n<BODY>\r\n<TABLE>\r\n";
  for (const Mirror& mirror : mirrors) {
    page += "<TR>\r\n";
    page += " <TD><NOBR>" + mirror.abbreviation + "</NOBR></TD>\r\n";
    page += "<TD><A HREF=\"http://mirror/\">" + mirror.name + "</A></TD>\r\n";
    page += "<TD><A HREF=\"ftp://mirror.example/pub/zarnok/\">" + mirror.address + "</A></TD>\r\n";
    page += "</TR>\r\n";
  }
  page += "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
  return page;
}

// Gives up cap_net_raw for good: out of the bounding set, then out of the effective, permitted,
// inheritable and ambient sets. Only in a child about to exec.
inline bool dropRawSockets() {
  if (prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0 ||
      prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) {
    return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) {
    return false;
  }
  data[0].effective &= ~(1U << CAP_NET_RAW);
  data[0].permitted &= ~(1U << CAP_NET_RAW);
  data[0].inheritable &= ~(1U << CAP_NET_RAW);
  return syscall(SYS_capset, &header, data) == 0;
}

struct Run {
  int exitCode = -1;
  bool finished = false;
  std::string out;
  std::string err;
  double seconds = 0;
  long peakKilobytes = 0; // the largest resident set of the program
};

// The program running in a fresh working directory that holds the given settings file (none
// when empty). The proxy variables and DISPLAY are cleared unless given in environment; withoutRawSockets
// runs it without cap_net_raw, dropped from its bounding set so that no exec gives it back (root
// keeps its uid, so the program is reached wherever the build is, also under a mode-0700 home).
// errorColumns above 0 gives it a pseudo-terminal that wide as its standard error (raw, so its
// bytes arrive as written). wait collects its standard output, standard error and exit code,
// killing it after limitSeconds.
class Program {
public:
  Program(const std::vector<std::string>& arguments, const std::string& settings,
          const std::map<std::string, std::string>& environment = {}, bool withoutRawSockets = false,
          int errorColumns = 0) {
    char pattern[] = "/tmp/zarnok-e2e-XXXXXX";
    m_directory = mkdtemp(pattern);
    if (!settings.empty()) {
      std::ofstream(m_directory + "/qvsetting.txt", std::ios::binary) << settings;
    }
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || (errorColumns > 0 ? !openTerminal(errorColumns, err) : pipe2(err, O_CLOEXEC) != 0)) {
      return;
    }
    std::string program = std::string(TAMSA_BINARY_DIR) + "/app/zarnok-mirrors";
    m_start = std::chrono::steady_clock::now();
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (chdir(m_directory.c_str()) != 0) {
        _exit(126);
      }
      if (withoutRawSockets && !dropRawSockets()) {
        _exit(125);
      }
      unsetenv("http_proxy");
      unsetenv("HTTP_PROXY");
      unsetenv("DISPLAY");
      for (const auto& [name, value] : environment) {
        setenv(name.c_str(), value.c_str(), 1);
      }
      std::vector<char*> argv{program.data()};
      std::vector<std::string> copies = arguments;
      for (std::string& argument : copies) {
        argv.push_back(argument.data());
      }
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err = err[0];
  }

  ~Program() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    closeOutputs();
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
  }

  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // True while the program has not ended; never waits.
  bool running() {
    if (m_pid <= 0) {
      return false;
    }
    return wait4(m_pid, &m_status, WNOHANG, &m_usage) == 0 ? true : (m_reaped = true, false);
  }

  Run wait(int limitSeconds = 60) {
    Run run;
    int open = m_out >= 0 ? readOutputs(m_out, m_err, m_start + std::chrono::seconds(limitSeconds), run.out, run.err) : 0;
    if (m_pid > 0) {
      if (open > 0) {
        kill(m_pid, SIGKILL);
      }
      if (!m_reaped) {
        wait4(m_pid, &m_status, 0, &m_usage);
      }
      run.peakKilobytes = m_usage.ru_maxrss;
      run.finished = open == 0 && WIFEXITED(m_status);
      run.exitCode = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
      m_pid = -1;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    closeOutputs();
    return run;
  }

private:
  // A pseudo-terminal as a pipe would be: [0] the side the test reads, [1] the program's side.
  static bool openTerminal(int columns, int ends[2]) {
    ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) {
      return false;
    }
    ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (ends[1] < 0 || tcgetattr(ends[1], &mode) != 0) {
      return false;
    }
    cfmakeraw(&mode);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    return tcsetattr(ends[1], TCSANOW, &mode) == 0 && ioctl(ends[0], TIOCSWINSZ, &size) == 0;
  }

  void closeOutputs() {
    if (m_out >= 0) {
      close(m_out);
      m_out = -1;
    }
    if (m_err >= 0) {
      close(m_err);
      m_err = -1;
    }
  }

  std::string m_directory;
  pid_t m_pid = -1;
  int m_status = 0;
  struct rusage m_usage {};
  bool m_reaped = false;
  int m_out = -1;
  int m_err = -1;
  std::chrono::steady_clock::time_point m_start;
};

inline Run runProgram(const std::vector<std::string>& arguments, const std::string& settings,
                      const std::map<std::string, std::string>& environment = {}, int limitSeconds = 60,
                      bool withoutRawSockets = false, int errorColumns = 0) {
  Program program(arguments, settings, environment, withoutRawSockets, errorColumns);
  return program.wait(limitSeconds);
}

} // namespace e2e
