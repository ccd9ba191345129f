/*
 * Turns lines of key, tab and value into the fields of a pass, through one table of member setters
 * that read and set share, so both paths apply the same checks and clamps. Numbers are clamped as
 * they are stored, while a page, proxy or port that cannot be used is stored together with its
 * fault. Nothing is raised at that point: checkAddresses raises the fault later, so it has to be
 * called before the pass relies on the addresses. Setters run in the order values arrive, and a
 * later value replaces both the earlier one and its fault.
 */
#include "app/Settings.h"

#include "app/ConfiguredAddress.h"

#include "io/FileInputStream.h"
#include "io/LineReader.h"
#include "lang/IOException.h"
#include "lang/Messages.h"
#include "lang/NumberFormatException.h"
#include "lang/ParseInt.h"
#include "net/HttpException.h"

#include <cstring>

namespace zarnok {

namespace {

constexpr int MAX_LINE_LENGTH = 134217727;

} // namespace

// A line is tested against the rows in this order and set by the first one it begins with.
const Settings::Rule Settings::RULES[] = {
    {"page\t", Key::PAGE, &Settings::setPage},
    {"proxy\t", Key::PROXY, &Settings::setProxyHost},
    {"proxyport\t", Key::PROXY_PORT, &Settings::setProxyPort},
    {"mode\t", Key::MODE, &Settings::setMode},
    {"loop\t", Key::LOOP, &Settings::setLoop},
    {"timeout\t", Key::TIMEOUT, &Settings::setTimeout},
    {"parallel\t", Key::PARALLEL, &Settings::setParallel},
    {"family\t", Key::FAMILY, &Settings::setFamily},
};

Settings::Settings() : m_pageAddress(new tamsa::String(ZARNOK_PAGE_ADDRESS)) {}

void Settings::read(const char* fileName) {
  m_fileName = fileName;
  m_proxyHost.reset();
  m_proxyPort = DEFAULT_PROXY_PORT;
  m_proxyFault.clear();
  m_portFault.clear();
  try {
    std::unique_ptr<tamsa::FileInputStream> stream(new tamsa::FileInputStream(fileName));
    std::unique_ptr<tamsa::LineReader> reader(new tamsa::LineReader(stream.get()));
    try {
      readLines(*reader);
    } catch (tamsa::IOException*) {
      // The stream is closed here and the same exception passed on, so the outer handler drops the
      // proxy for a failed open and a failed read alike.
      stream->close();
      throw;
    }
    stream->close();
  } catch (tamsa::IOException* exception) {
    std::unique_ptr<tamsa::IOException> owned(exception);
    m_proxyHost.reset();
    m_proxyPort = DEFAULT_PROXY_PORT;
    m_proxyFault.clear();
    m_portFault.clear();
  }
}

void Settings::readLines(tamsa::LineReader& reader) {
  for (;;) {
    std::unique_ptr<tamsa::String> line(reader.readLine(MAX_LINE_LENGTH));
    if (!line) {
      return;
    }
    for (const Rule& rule : RULES) {
      // The compared text includes the tab, which keeps a "proxyport" line from matching the
      // "proxy" row. The setter gets only the bytes after it, and its answer is dropped, so a bad
      // line does not stop the reading.
      int keyLength = static_cast<int>(std::strlen(rule.line));
      if (line->startsWith(rule.line, keyLength)) {
        (this->*rule.set)(line->getBytes() + keyLength, line->length() - keyLength);
        break;
      }
    }
  }
}

bool Settings::set(Key key, const char* value, int length) {
  for (const Rule& rule : RULES) {
    if (rule.key == key) {
      return (this->*rule.set)(value, length);
    }
  }
  return false;
}

const char* Settings::keyName(Key key) {
  switch (key) {
  case Key::PAGE:
    return "page";
  case Key::PROXY:
    return "proxy";
  case Key::PROXY_PORT:
    return "proxyport";
  case Key::MODE:
    return "mode";
  case Key::LOOP:
    return "loop";
  case Key::TIMEOUT:
    return "timeout";
  case Key::PARALLEL:
    return "parallel";
  case Key::FAMILY:
    return "family";
  }
  return "";
}

std::string Settings::refusal(const char* key, const std::string& fault) const {
  if (fault.empty()) {
    return "";
  }
  return tamsa::translated("the %s line of %s %s", {key, m_fileName, fault});
}

void Settings::checkAddresses() const {
  if (!m_pageFault.empty()) {
    throw new tamsa::HttpException(m_pageFault);
  }
  // Proxy faults matter only with a host, since createHttpClient makes no client without one. The
  // port's fault is raised even where the wrapped number is 0: 4294967296 wraps to 0 but is still
  // refused, instead of quietly meaning no proxy.
  if (m_proxyHost && !m_proxyFault.empty()) {
    throw new tamsa::HttpException(m_proxyFault);
  }
  if (m_proxyHost && !m_portFault.empty()) {
    throw new tamsa::HttpException(m_portFault);
  }
}

// The caller owns the client.
tamsa::HttpClient* Settings::createHttpClient() const {
  if (!m_proxyHost || m_proxyPort <= 0) {
    return nullptr;
  }
  return new tamsa::HttpClient(nullptr, m_proxyHost.get(), m_proxyPort);
}

bool Settings::setPage(const char* value, int length) {
  if (length <= 0) {
    return false;
  }
  m_pageAddress.reset(new tamsa::String(value, 0, length));
  // The fault is worked out anew for each value, so a good page after a refused one clears it.
  m_pageFault = refusal("page", ConfiguredAddress::fault(std::string(value, static_cast<std::size_t>(length))));
  return true;
}

bool Settings::setProxyHost(const char* value, int length) {
  if (length <= 0) {
    return false;
  }
  m_proxyHost.reset(new tamsa::String(value, 0, length));
  m_proxyFault = refusal("proxy", ConfiguredAddress::fault(std::string(value, static_cast<std::size_t>(length))));
  return true;
}

bool Settings::setProxyPort(const char* value, int length) {
  if (!parseValue(value, length, m_proxyPort)) {
    return false;
  }
  // The digits are read as 32-bit arithmetic does, so 65616 or 4294967376 would reach a port by
  // wrapping; a port is refused by the digits' own value instead. 0 still means no proxy.
  std::string digits(value, static_cast<std::size_t>(length));
  // True for zeros alone, such as "000": that port means no proxy, so it is not put to isPort.
  bool none = digits.find_first_not_of('0') == std::string::npos;
  m_portFault =
      none || ConfiguredAddress::isPort(digits)
          ? ""
          : refusal("proxyport", tamsa::translated("holds %s, which is not a port from 1 to 65535", {digits}));
  return true;
}

bool Settings::setMode(const char* value, int length) {
  // The length is tested first, so memcmp reads no further than the value and "ftpx" is refused.
  if (length != 3 || std::memcmp(value, "ftp", 3) != 0) {
    return false;
  }
  m_ftpMode = true;
  return true;
}

bool Settings::setLoop(const char* value, int length) {
  // The clamp also runs when parsing fails, harmlessly, because the old value is already in range.
  // 12 gives 8, -2 gives 1, and 0 stays 0.
  bool parsed = parseValue(value, length, m_loop);
  if (m_loop > MAX_LOOP) {
    m_loop = MAX_LOOP;
  } else if (m_loop < 0) {
    m_loop = 1;
  }
  return parsed;
}

bool Settings::setTimeout(const char* value, int length) {
  bool parsed = parseValue(value, length, m_timeout);
  // 3000000000 wraps to -1294967296, which the test for a negative value turns into MAX_TIMEOUT.
  if (m_timeout < 0 || m_timeout > MAX_TIMEOUT) {
    m_timeout = MAX_TIMEOUT;
  }
  return parsed;
}

bool Settings::setParallel(const char* value, int length) {
  bool parsed = parseValue(value, length, m_parallel);
  m_parallel = m_parallel < 1 ? 1 : m_parallel > MAX_PARALLEL ? MAX_PARALLEL : m_parallel;
  return parsed;
}

bool Settings::setFamily(const char* value, int length) {
  if (length != 1 || (value[0] != '4' && value[0] != '6')) {
    return false;
  }
  m_families = value[0] == '4' ? tamsa::AddressFamilies::IPV4 : tamsa::AddressFamilies::IPV6;
  return true;
}

// The result is assigned only once parseInt has returned, so text that is not a number leaves the
// old value in place. The exception arrives as a pointer and is freed here.
bool Settings::parseValue(const char* value, int length, int& result) {
  try {
    result = tamsa::parseInt(value, length, 10);
    return true;
  } catch (tamsa::NumberFormatException* exception) {
    std::unique_ptr<tamsa::NumberFormatException> owned(exception);
    return false;
  }
}

} // namespace zarnok
