#pragma once
// The real program run by a test: started in a working directory of its own (a fresh one holding
// the settings file given, or one the test prepared), optionally behind a wrapper command or as
// without cap_net_raw, with the proxy variables and DISPLAY cleared, the C locale and an xterm
// for TERM, and XDG_CONFIG_HOME set to a folder that does not exist (so that no user's settings are
// read) unless the test sets them (an empty value given unsets the variable). Its standard output,
// standard error, exit code, running time and peak resident memory are collected when it ends.
// POSIX; test code only.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace support {

struct Launch {
  std::vector<std::string> arguments;
  std::string settings;  // written to qvsetting.txt in a fresh working directory; none when empty
  std::string directory; // a working directory the test prepared, used instead of a fresh one
  std::map<std::string, std::string> environment;
  std::vector<std::string> wrapper; // e.g. {"/usr/bin/setpriv", "--bounding-set", "-net_raw"}
  // Without cap_net_raw, dropped from the bounding set so that no exec gives it back; root keeps
  // its uid, so that the program is reached wherever the build is, also under a mode-0700 home.
  bool withoutRawSockets = false;
  // Above 0: standard error is a pseudo-terminal that many columns wide (raw, so that its bytes
  // arrive as written) instead of a pipe.
  int errorColumns = 0;
  // Standard output is a pseudo-terminal as well (raw, 80 columns) instead of a pipe.
  bool outputTerminal = false;
  // A file opened for writing as standard output (such as /dev/full) instead of the pipe; the run's
  // out is then empty.
  std::string outputFile;
};

struct Run {
  bool finished = false; // ended by itself, with an exit code, within the limit
  int exitCode = -1;
  int signal = 0; // the signal that ended it, if one did
  std::string out;
  std::string err;
  double seconds = 0;
  long peakKilobytes = 0; // the largest resident set of the program
};

class Program {
public:
  explicit Program(const Launch& launch);
  Program(const std::vector<std::string>& arguments, const std::string& settings,
          const std::map<std::string, std::string>& environment = {}, bool withoutRawSockets = false,
          int errorColumns = 0);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // True while the program has not ended; never waits.
  bool running();
  // Sends the program a signal; false when it has already been reaped.
  bool signal(int number);
  // The program's process id, for reading its /proc entries while it runs.
  pid_t pid() const { return m_pid; }
  // Collects the outputs and the exit code, killing the program limitSeconds after its start.
  Run wait(int limitSeconds = 60);

private:
  void closeOutputs();

  std::string m_directory;
  bool m_ownDirectory = false;
  pid_t m_pid = -1;
  int m_status = 0;
  struct rusage m_usage {};
  bool m_reaped = false;
  int m_out = -1;
  int m_err = -1;
  std::chrono::steady_clock::time_point m_start;
};

Run runProgram(const Launch& launch, int limitSeconds = 60);
Run runProgram(const std::vector<std::string>& arguments, const std::string& settings,
               const std::map<std::string, std::string>& environment = {}, int limitSeconds = 60,
               bool withoutRawSockets = false, int errorColumns = 0);

// Reads a child's standard output and standard error into the strings given until both end or the
// deadline passes; returns how many of the two are still open (0 when the child closed both).
int readOutputs(int out, int err, std::chrono::steady_clock::time_point deadline, std::string& outText,
                std::string& errText);

} // namespace support
