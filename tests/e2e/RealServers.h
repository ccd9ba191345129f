#pragma once
// Web servers and proxies from Debian as parts of a test: nginx, lighttpd, tinyproxy and squid,
// each started as an ordinary process in the foreground with a configuration of the test's own in
// a temporary folder (nothing of the system's services is used or touched), and stopped with
// SIGTERM when the test ends. Meant for a private network namespace, where they bind loopback
// addresses on any port. POSIX; test code only.

#include "tests/support/Eventually.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// True once something accepts TCP connections on the address (IPv4, or IPv6 such as "::1") and port.
inline bool accepting(const char* address, int port) {
  sockaddr_in6 where6{};
  if (inet_pton(AF_INET6, address, &where6.sin6_addr) == 1) {
    int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    where6.sin6_family = AF_INET6;
    where6.sin6_port = htons(static_cast<uint16_t>(port));
    bool connected = connect(probe, reinterpret_cast<sockaddr*>(&where6), sizeof where6) == 0;
    close(probe);
    return connected;
  }
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &where.sin_addr);
  bool connected = connect(probe, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
  close(probe);
  return connected;
}

// A temporary folder that is removed with everything in it. Readable by all, so that a server that
// gives up root for another user still reads its files.
class TemporaryFolder {
public:
  TemporaryFolder() {
    char pattern[] = "/tmp/zarnok-servers-XXXXXX";
    m_path = mkdtemp(pattern);
    chmod(m_path.c_str(), 0755);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return m_path; }
  // Writes a file below the folder (making its folders) and returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    std::filesystem::path file = std::filesystem::path(m_path) / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    chmod(file.c_str(), 0644);
    return file.string();
  }
  std::string read(const std::string& name) const {
    std::ifstream file(std::filesystem::path(m_path) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

private:
  std::string m_path;
};

// One server process: started from the program's full path with its arguments, its output going to
// a log file in its folder, and ready once it accepts connections on the address and port given.
// It ends with SIGTERM when destroyed, and with the test if the test is killed.
class ServerProcess {
public:
  ServerProcess(const std::string& program, std::vector<std::string> arguments, const std::string& log,
                const char* address, int port) {
    m_pid = fork();
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      FILE* output = std::fopen(log.c_str(), "a");
      if (output != nullptr) {
        dup2(fileno(output), 1);
        dup2(fileno(output), 2);
      }
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (std::string& argument : arguments) {
        argv.push_back(argument.data());
      }
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    m_ready = m_pid > 0 && support::eventually([&] { return alive() && accepting(address, port); });
  }
  ~ServerProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ready() const { return m_ready; }

private:
  bool alive() { return waitpid(m_pid, nullptr, WNOHANG) == 0; }

  pid_t m_pid = -1;
  bool m_ready = false;
};

// True inside a user namespace that maps only some users (unshare -r maps one): a server that
// must switch to a user of its own cannot do so there.
inline bool inPartialUserNamespace() {
  std::ifstream map("/proc/self/uid_map");
  unsigned long inside = 0, outside = 0, count = 0;
  return map >> inside >> outside >> count && count != 4294967295UL;
}

inline bool installed(const std::string& program) { return access(program.c_str(), X_OK) == 0; }

// nginx serving a folder of pages on 127.0.0.1 (or the address given: "::1" listens on [::1]), on
// each port given, with the extra server lines given (locations that answer with a status or a
// redirect). One process, no workers.
class Nginx {
public:
  static constexpr const char* PROGRAM = "/usr/sbin/nginx";

  Nginx(const TemporaryFolder& folder, const std::vector<int>& ports, const std::string& locations,
        const std::string& address = "127.0.0.1") {
    std::string listen;
    std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    for (int port : ports) {
      listen += "    listen " + host + ":" + std::to_string(port) + ";\n";
    }
    const std::string& d = folder.path();
    // As whoever runs the test: in a user namespace the default user (nobody) is not mapped, and
    // nginx could not hand it its temporary folders.
    std::string config = "user root root;\ndaemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
                         "/nginx-error.log;\nevents {}\nhttp {\n  access_log " + d + "/nginx-access.log;\n" +
                         "  client_body_temp_path " + d + "/body;\n  proxy_temp_path " + d + "/proxy;\n" +
                         "  fastcgi_temp_path " + d + "/fastcgi;\n  uwsgi_temp_path " + d + "/uwsgi;\n" +
                         "  scgi_temp_path " + d + "/scgi;\n  server {\n" + listen + "    root " + d + "/www;\n" +
                         locations + "  }\n}\n";
    std::string file = folder.write("nginx.conf", config);
    m_process = std::make_unique<ServerProcess>(
        PROGRAM, std::vector<std::string>{"-p", d + "/", "-e", d + "/nginx-error.log", "-c", file}, d + "/nginx.log",
        address.c_str(), ports.front());
  }
  bool ready() const { return m_process->ready(); }

private:
  std::unique_ptr<ServerProcess> m_process;
};

// lighttpd serving a folder of pages on 127.0.0.1, on each port given.
class Lighttpd {
public:
  static constexpr const char* PROGRAM = "/usr/sbin/lighttpd";

  Lighttpd(const TemporaryFolder& folder, const std::vector<int>& ports) {
    const std::string& d = folder.path();
    std::string config = "server.document-root = \"" + d +
                         "/www\"\nserver.bind = \"127.0.0.1\"\nserver.port = " + std::to_string(ports.front()) +
                         "\nserver.errorlog = \"" + d + "/lighttpd-error.log\"\n" +
                         "mimetype.assign = (\".html\" => \"text/html\")\n";
    for (std::size_t index = 1; index < ports.size(); ++index) {
      config += "$SERVER[\"socket\"] == \"127.0.0.1:" + std::to_string(ports[index]) + "\" {}\n";
    }
    std::string file = folder.write("lighttpd.conf", config);
    m_process = std::make_unique<ServerProcess>(PROGRAM, std::vector<std::string>{"-D", "-f", file},
                                                d + "/lighttpd.log", "127.0.0.1", ports.front());
  }
  bool ready() const { return m_process->ready(); }

private:
  std::unique_ptr<ServerProcess> m_process;
};

// tinyproxy on 127.0.0.1:port (or the address given, such as "::1"), refusing (403) the hosts that
// match the filter pattern given.
class Tinyproxy {
public:
  static constexpr const char* PROGRAM = "/usr/bin/tinyproxy";

  Tinyproxy(const TemporaryFolder& folder, int port, const std::string& refused,
            const std::string& address = "127.0.0.1") {
    const std::string& d = folder.path();
    std::string filter = folder.write("tinyproxy-filter", refused + "\n");
    std::string config = "Port " + std::to_string(port) + "\nListen " + address + "\nTimeout 30\nMaxClients 20\n" +
                         "Allow " + address + "\nFilter \"" + filter + "\"\nFilterDefaultDeny No\nLogLevel Info\n";
    std::string file = folder.write("tinyproxy.conf", config);
    m_process = std::make_unique<ServerProcess>(PROGRAM, std::vector<std::string>{"-d", "-c", file},
                                                d + "/tinyproxy.log", address.c_str(), port);
  }
  bool ready() const { return m_process->ready(); }

private:
  std::unique_ptr<ServerProcess> m_process;
};

// squid on 127.0.0.1:port with no cache, refusing (403) requests for the host given. Started as
// root it runs as its own user (proxy); it refuses to run as root, so it cannot run in a user
// namespace that maps only the test's user.
class Squid {
public:
  static constexpr const char* PROGRAM = "/usr/sbin/squid";

  Squid(const TemporaryFolder& folder, int port, const std::string& refusedHost) {
    const std::string& d = folder.path();
    std::string config = "http_port 127.0.0.1:" + std::to_string(port) + "\nacl refused dstdomain " + refusedHost +
                         "\nhttp_access deny refused\nhttp_access allow all\ncache deny all\n" +
                         "pid_filename none\naccess_log none\ncache_store_log none\ncoredump_dir " + d +
                         "\nnetdb_filename none\nshutdown_lifetime 0 seconds\ndns_nameservers 127.0.0.1\n" +
                         "pinger_enable off\n";
    std::string file = folder.write("squid.conf", config);
    // A service name of its own keeps its shared memory (/dev/shm/<name>-*) apart from any other
    // squid on the machine.
    m_process = std::make_unique<ServerProcess>(PROGRAM, std::vector<std::string>{"-N", "-n", m_name, "-f", file},
                                                d + "/squid.log", "127.0.0.1", port);
  }
  ~Squid() {
    m_process.reset();
    for (const char* segment : {"-cf__metadata.shm", "-cf__queues.shm", "-cf__readers.shm"}) {
      std::remove(("/dev/shm/" + m_name + segment).c_str());
    }
  }
  bool ready() const { return m_process->ready(); }

private:
  std::string m_name = "zarnoktest" + std::to_string(getpid());
  std::unique_ptr<ServerProcess> m_process;
};

} // namespace e2e
