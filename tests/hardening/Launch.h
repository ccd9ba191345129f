#pragma once
// Runs the real program for the fault tests: in a working directory of its own prepared by the
// test (so the settings file can be anything: a folder, a link, garbage), optionally behind a
// wrapper command (setpriv, to take a capability away), and collects its standard output,
// standard error, exit code, running time and peak resident memory. POSIX; test code only.

#include "tests/e2e/Fixtures.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace hardening {

struct Outcome {
  bool finished = false; // ended by itself before the limit
  int exitCode = -1;
  int signal = 0;
  std::string out;
  std::string err;
  double seconds = 0;
  long peakKilobytes = 0;
};

// A fresh folder under /tmp, removed with the object.
class WorkingDirectory {
public:
  WorkingDirectory() {
    char pattern[] = "/tmp/zarnok-hardening-XXXXXX";
    m_path = mkdtemp(pattern);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_path, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

struct Launch {
  std::vector<std::string> wrapper;   // e.g. {"/usr/bin/setpriv", "--bounding-set", "-net_raw"}
  std::vector<std::string> arguments = {"--batch"};
  std::map<std::string, std::string> environment;
  int limitSeconds = 120;
};

inline Outcome run(const WorkingDirectory& directory, const Launch& launch) {
  Outcome outcome;
  std::vector<std::string> command = launch.wrapper;
  command.push_back(std::string(TAMSA_BINARY_DIR) + "/app/zarnok-mirrors");
  command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return outcome;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(directory.path().c_str()) != 0) {
      _exit(126);
    }
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("DISPLAY");
    for (const auto& [name, value] : launch.environment) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    for (std::string& word : command) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  int open = e2e::readOutputs(out[0], err[0], start + std::chrono::seconds(launch.limitSeconds), outcome.out, outcome.err);
  if (open > 0) {
    kill(pid, SIGKILL);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  close(out[0]);
  close(err[0]);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.finished = open == 0 && WIFEXITED(status);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  outcome.peakKilobytes = usage.ru_maxrss;
  return outcome;
}

} // namespace hardening
