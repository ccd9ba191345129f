#pragma once
// The progress line of a batch run: when standard error is a terminal, one line that says how many
// mirrors are measured, which one is being measured and how long the pass has taken, rewritten in
// place as the pass goes on and erased when it ends. When standard error is anything else (a file,
// a pipe) nothing at all is written, so logs see only the program's messages. Used from the
// worker only.

#include <string>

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

  // The line's text, cut to fit columns - 1 without splitting a character: "12/40 measured: " then
  // the mirror, then the elapsed time as " m:ss"; control bytes of the mirror become '?'.
  static std::string lineText(int measured, int total, const std::string& current, unsigned elapsedMs,
                              int columns);

private:
  int m_total;
  int m_columns = 0;
  unsigned m_start = 0;
  bool m_written = false;
};

} // namespace zarnok
