#pragma once
// The settings of one measurement pass: the built-in defaults, then the optional file
// "qvsetting.txt" in the working directory, then whatever the command line gives.
//
// Each line of the file that begins with a key and its tab sets one value from the bytes after
// the tab; the keys and what they take are the rows of one table in Settings.cpp:
//
//   page\t<address>     the mirror-list page (an empty value is ignored)
//   proxy\t<host>       the proxy host for fetching it (an empty value is ignored)
//   proxyport\t<port>   the proxy port (decimal digits only)
//   mode\tftp           exactly this line selects FTP mode; nothing turns ping mode back on
//   loop\t<count>       probes per site, then clamped: above 8 gives 8, below 0 gives 1
//   timeout\t<ms>       the probe time-out, then clamped to 0 to MAX_TIMEOUT: a value that
//                       wrapped below 0 was written past 2147483647 and counts as MAX_TIMEOUT;
//                       0 is the shortest bound (an attempt waits about 1 ms), in both modes
//   parallel\t<count>   mirrors probed at once, clamped to 1 to 256; 1, the default, measures
//                       one mirror after another
//   family\t4, family\t6 measure the mirrors over IPv4 alone or IPv6 alone; by default, at the
//                       first address of either family in the system's order
//
// Keys are compared byte for byte at the very start of the line, nothing is trimmed, other lines
// are skipped, and a value that is not a number leaves that one value as it was. Numbers are
// accumulated in 32-bit arithmetic that wraps. A later line overrides an earlier one. A missing or
// unreadable file leaves the defaults in force. The file is never written.
//
// Addresses are the exception to "ignored": a page or proxy line whose value holds a blank or a
// control byte, or a proxyport past 65535 (read by its digits, not wrapped), is kept as refused,
// and checkAddresses fails the pass with the reason, naming the line and the file, when the value
// would be used. A later line of the same key, or the command line, replaces it.

#include "lang/String.h"
#include "net/HostAddress.h"
#include "net/HttpClient.h"

#include <memory>
#include <string>

namespace tamsa {
class LineReader;
}

namespace zarnok {

class Settings {
public:
  static constexpr const char* FILE_NAME = "qvsetting.txt";
  static constexpr int DEFAULT_LOOP = 3;
  static constexpr int DEFAULT_TIMEOUT = 3000;
  // One minute per attempt: no mirror worth choosing answers later, and a silent mirror then
  // costs the pass at most loop minutes instead of days.
  static constexpr int MAX_TIMEOUT = 60000;
  static constexpr int DEFAULT_PROXY_PORT = -1;
  static constexpr int MAX_LOOP = 8;
  static constexpr int DEFAULT_PARALLEL = 1;
  static constexpr int MAX_PARALLEL = 256;

  // The keys, in the order a line is tested against them.
  enum class Key { PAGE, PROXY, PROXY_PORT, MODE, LOOP, TIMEOUT, PARALLEL, FAMILY };

  // Every key at its default: the built-in page address, no proxy, ping mode, DEFAULT_LOOP probes
  // of DEFAULT_TIMEOUT ms.
  Settings();

  // Reads the named file over the values held now, the proxy host and port starting again from
  // none. A read error part way keeps the other values read but drops the proxy, since a proxy is
  // taken only from a whole file.
  void read(const char* fileName);
  // Sets one key from its value text as a line of the file does; false when such a line would be
  // ignored (an empty page or proxy host, a value that is not a number, a mode other than ftp).
  bool set(Key key, const char* value, int length);
  // The key's name without its tab ("proxyport").
  static const char* keyName(Key key);

  const tamsa::String& getPageAddress() const { return *m_pageAddress; }
  bool isFtpMode() const { return m_ftpMode; }
  int getLoop() const { return m_loop; }
  int getTimeout() const { return m_timeout; }
  int getParallel() const { return m_parallel; }
  tamsa::AddressFamilies getFamilies() const { return m_families; }
  // The proxy host, or null when none was given.
  const tamsa::String* getProxyHost() const { return m_proxyHost.get(); }
  int getProxyPort() const { return m_proxyPort; }
  // A new client for the proxy when there is a host and a port above 0, in whatever order they
  // were given; null otherwise.
  tamsa::HttpClient* createHttpClient() const;
  // HttpException with the reason when the page address, or the proxy that createHttpClient would
  // use, was refused.
  void checkAddresses() const;

private:
  void readLines(tamsa::LineReader& reader);
  bool setPage(const char* value, int length);
  bool setProxyHost(const char* value, int length);
  bool setProxyPort(const char* value, int length);
  bool setMode(const char* value, int length);
  bool setLoop(const char* value, int length);
  bool setTimeout(const char* value, int length);
  bool setParallel(const char* value, int length);
  bool setFamily(const char* value, int length);
  static bool parseValue(const char* value, int length, int& result);

  struct Rule {
    const char* line; // the key and its tab
    Key key;
    bool (Settings::*set)(const char* value, int length);
  };
  static const Rule RULES[];

  // Where a refused value came from, and why it was refused; empty when it can be used.
  std::string refusal(const char* key, const std::string& fault) const;

  std::string m_fileName;
  std::string m_pageFault;
  std::string m_proxyFault;
  std::string m_portFault;
  std::unique_ptr<tamsa::String> m_pageAddress;
  std::unique_ptr<tamsa::String> m_proxyHost;
  int m_proxyPort = DEFAULT_PROXY_PORT;
  bool m_ftpMode = false;
  int m_loop = DEFAULT_LOOP;
  int m_timeout = DEFAULT_TIMEOUT;
  int m_parallel = DEFAULT_PARALLEL;
  tamsa::AddressFamilies m_families = tamsa::AddressFamilies::BOTH;
};

} // namespace zarnok
