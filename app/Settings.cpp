#include "app/Settings.h"

#include "io/FileInputStream.h"
#include "io/LineReader.h"
#include "lang/IOException.h"
#include "lang/NumberFormatException.h"
#include "lang/ParseInt.h"

namespace zarnok {

namespace {

constexpr int MAX_LINE_LENGTH = 134217727;

template <int N>
bool hasKey(const tamsa::String& line, const char (&key)[N]) {
  return line.startsWith(key, N - 1);
}

} // namespace

Settings::Settings() : m_pageAddress(new tamsa::String(ZARNOK_PAGE_ADDRESS)) {}

void Settings::read(const char* fileName, int& loop, int& timeout) {
  m_proxyHost.reset();
  m_proxyPort = -1;
  try {
    std::unique_ptr<tamsa::FileInputStream> stream(new tamsa::FileInputStream(fileName));
    std::unique_ptr<tamsa::LineReader> reader(new tamsa::LineReader(stream.get()));
    try {
      readLines(*reader, loop, timeout);
    } catch (tamsa::IOException*) {
      stream->close();
      throw;
    }
    stream->close();
  } catch (tamsa::IOException* exception) {
    std::unique_ptr<tamsa::IOException> owned(exception);
    m_proxyHost.reset();
    m_proxyPort = -1;
  }
}

void Settings::readLines(tamsa::LineReader& reader, int& loop, int& timeout) {
  for (;;) {
    std::unique_ptr<tamsa::String> line(reader.readLine(MAX_LINE_LENGTH));
    if (!line) {
      break;
    }
    if (hasKey(*line, "page\t")) {
      if (line->length() > 5) {
        m_pageAddress.reset(line->substring(5, line->length()));
      }
    } else if (hasKey(*line, "proxy\t")) {
      if (line->length() > 6) {
        m_proxyHost.reset(line->substring(6, line->length()));
      }
    } else if (hasKey(*line, "proxyport\t")) {
      parseValue(*line, 10, m_proxyPort);
    } else if (hasKey(*line, "mode\t")) {
      if (line->equals("mode\tftp", 8)) {
        m_ftpMode = true;
      }
    } else if (hasKey(*line, "loop\t")) {
      parseValue(*line, 5, loop);
      if (loop > 8) {
        loop = 8;
      } else if (loop < 0) {
        loop = 1;
      }
    } else if (hasKey(*line, "timeout\t")) {
      parseValue(*line, 8, timeout);
    }
  }
  if (m_proxyHost && m_proxyPort > 0) {
    m_httpClient.reset(new tamsa::HttpClient(nullptr, m_proxyHost.get(), m_proxyPort));
  }
}

bool Settings::parseValue(const tamsa::String& line, int keyLength, int& value) {
  try {
    value = tamsa::parseInt(line.getBytes() + keyLength, line.length() - keyLength, 10);
    return true;
  } catch (tamsa::NumberFormatException* exception) {
    std::unique_ptr<tamsa::NumberFormatException> owned(exception);
    return false;
  }
}

} // namespace zarnok
