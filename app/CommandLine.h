#pragma once
// The program's command line, read in the GNU way:
//
//   zarnok-mirrors [--batch] [--quiet] [--settings FILE] [--page URL] [--proxy HOST:PORT]
//                  [--ftp] [--loop N] [--timeout MS] [--parallel N] [-4 | -6]
//                  [--format tsv|json] [--best N] [--encoding locale|utf-8|cp932] | --help | --version
//
// Long options take their value as the next word or after '=' (--loop=2); -h, -V and -q are the
// short forms of --help, --version and --quiet and may be written together (-qV). "--" ends the
// options; -4 and -6 (the settings file's family 4 and 6) restrict the mirrors' addresses to one
// family, the later one counting. The words are read from left to right and the first --help, --version or error
// decides what the program does; the program takes no operands, so any word that is not an option (a lone "-" included)
// is an error.
//
// The setting options override the settings file, one key each, and take their values by the
// file's rules, except that a typed value the file would ignore (an empty page, a mode, a number
// with a sign or a blank) is an error here, as is a number past 2147483647 or a port outside 1 to
// 65535. --loop is clamped to 8 as the file's loop is. --format, --best and --encoding say how
// the list is written to standard output; their values are taken without regard to case.

#include "app/Settings.h"
#include "platform/api/Types.h"

#include <string>
#include <utility>
#include <vector>

namespace zarnok {

class CommandLine {
public:
  enum class Action { RUN, HELP, VERSION, ERROR };
  // The list on standard output: the export text (as the copy command makes it), or one line or
  // object per mirror for scripts.
  enum class Format { EXPORT, TSV, JSON };
  // The character set of the export text and TSV output: the locale's on a terminal and UTF-8
  // otherwise (AUTOMATIC), or the one chosen. JSON is always UTF-8.
  enum class Encoding { AUTOMATIC, LOCALE, UTF8, CP932 };

  static constexpr const char* PROGRAM = "zarnok-mirrors";
  static constexpr int EXIT_USAGE = 2;

  // Nothing given: run with the settings file of the working directory.
  CommandLine() = default;
  // Reads arguments[1] to arguments[count - 1].
  CommandLine(int count, const char* const* arguments);

  Action getAction() const { return m_action; }
  bool isBatch() const { return m_batch; }
  bool isQuiet() const { return m_quiet; }
  Format getFormat() const { return m_format; }
  Encoding getEncoding() const { return m_encoding; }
  // How many mirrors of the list are written, from the top; 0 for all.
  int getBest() const { return m_best; }
  const std::string& getSettingsFile() const { return m_settingsFile; }
  // Whether --settings named the file (then it must exist); otherwise qvsetting.txt is optional.
  bool isSettingsFileNamed() const { return m_settingsNamed; }
  // The one line that says what is wrong, without the program's name; empty unless ERROR.
  const std::string& getError() const { return m_error; }

  // Puts the options' values over the settings read from the file.
  void applyTo(Settings& settings) const;

  // The text of --help, --version and the hint after an error, each ending in a line end.
  static std::string usage();
  static std::string version();
  static std::string hint();
  // A word between quotes as an error line shows it: a control byte becomes '?', so that the line
  // stays one line and a typed word cannot send escape sequences to the terminal.
  static std::string quoted(const std::string& word);
  // Why a write to standard output failed, in words, from the error WriteFile left (a full disk,
  // a reader that has gone); the number where no words are known.
  static std::string writeFailure(DWORD error);

  // The long options, one row each in CommandLine.cpp.
  enum class Option {
    HELP,
    VERSION,
    BATCH,
    QUIET,
    FTP,
    SETTINGS,
    PAGE,
    PROXY,
    LOOP,
    TIMEOUT,
    PARALLEL,
    FORMAT,
    BEST,
    ENCODING
  };
  struct LongOption {
    const char* name;
    Option option;
    bool takesValue;
  };

private:
  void read(int count, const char* const* arguments);
  // Takes one long option with its value, if it has one; false after an error.
  bool takeLong(const std::string& name, const std::string* value, int& index, int count, const char* const* arguments);
  bool takeShort(const std::string& flags);
  bool takeFlag(Option option);
  bool takeValue(Option option, const std::string& value);
  bool fail(std::string error);

  Action m_action = Action::RUN;
  bool m_batch = false;
  bool m_quiet = false;
  Format m_format = Format::EXPORT;
  Encoding m_encoding = Encoding::AUTOMATIC;
  int m_best = 0;
  std::string m_settingsFile = Settings::FILE_NAME;
  bool m_settingsNamed = false;
  std::string m_error;
  std::vector<std::pair<Settings::Key, std::string>> m_overrides;
};

} // namespace zarnok
