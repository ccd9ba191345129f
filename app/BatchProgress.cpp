#include "app/BatchProgress.h"

#include "lang/Messages.h"
#include "platform/api/Kernel.h"

// std::chrono::seconds comes with <condition_variable>: <chrono> itself holds a text that the
// code page these sources are compiled to cannot write.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zarnok {

namespace {

void writeError(const std::string& text) {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The terminal control that erases from the cursor to the end of the line.
constexpr const char* ERASE_REST = "\x1b[K";

// A terminal that may not understand escape sequences: TERM says "dumb", or says nothing. There
// the line is cleared with blanks instead.
bool takesEscapes() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool isTrailByte(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC); }

// Whether the bytes at index i of text are a whole CP932 character of two bytes.
bool isPair(const std::string& text, std::size_t i) {
  return IsDBCSLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
         isTrailByte(static_cast<unsigned char>(text[i + 1]));
}

// The progress whose line is shown, for the console control handler.
std::mutex shownMutex;
BatchProgress* shownProgress = nullptr; // under shownMutex

} // namespace

BatchProgress::BatchProgress(int total, bool shown) : m_total(total) {
  if (shown) {
    m_columns = static_cast<int>(PlatformTerminalColumns(GetStdHandle(STD_ERROR_HANDLE)));
    m_start = GetTickCount();
    m_escapes = takesEscapes();
  }
  if (m_columns > 0) {
    std::lock_guard guard(shownMutex);
    shownProgress = this;
    SetConsoleCtrlHandler(onSignal, TRUE);
  }
}

BatchProgress::~BatchProgress() {
  if (m_columns > 0) {
    std::lock_guard guard(shownMutex);
    SetConsoleCtrlHandler(onSignal, FALSE);
    shownProgress = nullptr;
  }
  erase();
}

BOOL BatchProgress::onSignal(DWORD) {
  std::lock_guard guard(shownMutex);
  if (shownProgress != nullptr) {
    std::lock_guard line(shownProgress->m_mutex);
    shownProgress->eraseLine();
    shownProgress->m_abandoned = true;
  }
  return FALSE;
}

void BatchProgress::update(int measured, const std::string& current) {
  if (m_columns <= 0) {
    return;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  m_measured = measured;
  m_current = current;
  writeLine();
  if (!m_ticker.joinable()) {
    m_stopping = false;
    m_ticker = std::thread([this] { tick(); });
  }
}

void BatchProgress::erase() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stopping = true;
    m_stopped.notify_all();
  }
  if (m_ticker.joinable()) {
    m_ticker.join();
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  eraseLine();
}

void BatchProgress::eraseLine() {
  if (m_written) {
    writeError(m_escapes ? std::string("\r") + ERASE_REST : "\r" + std::string(m_shownLength, ' ') + "\r");
    m_shownLength = 0;
    m_written = false;
  }
}

void BatchProgress::writeLine() {
  if (m_abandoned) {
    return;
  }
  std::string line = printable(lineText(m_measured, m_total, m_current, GetTickCount() - m_start, m_columns));
  std::size_t length = line.size();
  if (m_escapes) {
    line += ERASE_REST;
  } else if (length < m_shownLength) {
    // Blanks over what the longer line before left, then back to where this one ends.
    line += std::string(m_shownLength - length, ' ') + std::string(m_shownLength - length, '\b');
  }
  writeError("\r" + line);
  m_shownLength = std::max(m_shownLength, length);
  m_written = true;
}

void BatchProgress::tick() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopped.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; })) {
    writeLine();
  }
}

std::string BatchProgress::lineText(int measured, int total, const std::string& current, unsigned elapsedMs,
                                    int columns) {
  std::string prefix = tamsa::translated("%s/%s measured: ", {std::to_string(measured), std::to_string(total)});
  unsigned seconds = elapsedMs / 1000;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, " %u:%02u", seconds / 60, seconds % 60);
  // A double-byte character takes two columns on the terminal, a single byte one, so the CP932
  // bytes count the columns.
  int room = columns - 1 - static_cast<int>(prefix.size() + std::string(suffix).size());
  std::string mirror;
  for (std::size_t i = 0; i < current.size() && room > 0;) {
    auto byte = static_cast<unsigned char>(current[i]);
    if (isPair(current, i)) {
      if (room < 2) {
        break;
      }
      mirror.append(current, i, 2);
      i += 2;
      room -= 2;
      continue;
    }
    bool control = byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F) || IsDBCSLeadByte(byte);
    mirror.push_back(control ? '?' : static_cast<char>(byte));
    ++i;
    --room;
  }
  std::string line = prefix + mirror + suffix;
  if (static_cast<int>(line.size()) > columns - 1) {
    line.resize(columns > 1 ? static_cast<std::size_t>(columns - 1) : 0);
  }
  return line;
}

} // namespace zarnok

namespace zarnok {

std::string BatchProgress::printable(const std::string& text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    if (isPair(text, i)) {
      kept.append(text, i, 2);
      i += 2;
      continue;
    }
    auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF)) {
      kept.push_back(static_cast<char>(byte));
    }
    ++i;
  }
  return kept;
}

} // namespace zarnok
