#pragma once
// The progress line of a batch run: when standard error is a terminal, one line that says how many
// mirrors are measured, which one is being measured and how long the pass has taken, rewritten in
// place as the pass goes on and erased when it ends. When standard error is anything else (a file,
// a pipe) nothing at all is written, so logs see only the program's messages. The worker calls
// update; while a line is shown, a thread of its own rewrites it every second, so that the time
// keeps running while one mirror takes long. Where TERM is "dumb" or unset the line is cleared
// with blanks, not with an escape sequence.
//
// Ctrl+C (SIGINT) or SIGTERM while a line is shown erases it before the program ends by that
// signal, so that the shell's prompt comes on a clean line.

#include "platform/api/Types.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zarnok {

class BatchProgress {
public:
  // shown false (--quiet, or a windowed run) writes nothing whatever the terminal.
  BatchProgress(int total, bool shown);
  // Erases the line if one was written.
  ~BatchProgress();
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;

  // measured mirrors are done; current (CP932 text) is being measured now.
  void update(int measured, const std::string& current);
  // Erases the line, so that a message can follow on a clean line.
  void erase();
  // Whether update writes anything.
  bool isShown() const { return m_columns > 0; }

  // The line's text, cut to fit columns - 1 without splitting a character: "12/40 measured: " (in the
  // user's language) then
  // the mirror, then the elapsed time as " m:ss"; control bytes of the mirror become '?'.
  static std::string lineText(int measured, int total, const std::string& current, unsigned elapsedMs, int columns);
  // The terminal's own guard, apart from the page rule that already made the mirror's text safe:
  // only what a terminal prints as text is kept (CP932 pairs, ASCII from the blank to '~', half-width
  // kana); every other byte is dropped, so that the only controls the terminal gets are the
  // carriage return and the erase that writeLine adds.
  static std::string printable(const std::string& text);

private:
  // The console control handler: erases the shown line for good, then lets the signal end the
  // program.
  static BOOL onSignal(DWORD controlType);

  // Erases the line if one is shown; m_mutex must be held.
  void eraseLine();
  // Writes the line for the state held; m_mutex must be held.
  void writeLine();
  void tick();

  int m_total;
  int m_columns = 0;
  unsigned m_start = 0;
  std::mutex m_mutex;
  std::condition_variable m_stopped;
  bool m_stopping = false;
  bool m_written = false;
  bool m_escapes = true;
  // The longest line written since the last erase, in bytes (a column each, or two per character).
  std::size_t m_shownLength = 0;
  bool m_abandoned = false; // a signal ends the program: nothing is written any more
  int m_measured = 0;
  std::string m_current;
  std::thread m_ticker;
};

} // namespace zarnok
