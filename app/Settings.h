#pragma once
// The settings of one measurement pass, read from the optional file "qvsetting.txt" in the
// working directory. Each line that begins with a key and its tab sets one value:
//
//   page\t<address>     the mirror-list page (an empty value is ignored)
//   proxy\t<host>       the proxy host for fetching it (an empty value is ignored)
//   proxyport\t<port>   the proxy port (decimal digits only)
//   mode\tftp           exactly this line selects FTP mode; nothing turns ping mode back on
//   loop\t<count>       probes per site, then clamped: above 8 gives 8, below 0 gives 1
//   timeout\t<ms>       the probe time-out
//
// Keys are compared byte for byte at the very start of the line, nothing is trimmed, other lines
// are skipped, and a value that is not a number leaves that one value as it was. A later line
// overrides an earlier one. Nothing in the file can fail the pass: a missing or unreadable file
// leaves the defaults in force. The file is never written.

#include "lang/String.h"
#include "net/HttpClient.h"

#include <memory>

namespace zarnok {

class Settings {
public:
  static constexpr const char* FILE_NAME = "qvsetting.txt";

  // The built-in page address, ping mode and no proxy.
  Settings();

  // Reads the named file. loop and timeout are the main window's values, updated in place; the
  // rest stays in this object. When the file names a usable proxy (a host and a port above 0,
  // in any order), a client for it is made; a read error part way drops the proxy, since a proxy
  // is applied only once the whole file has been read.
  void read(const char* fileName, int& loop, int& timeout);

  const tamsa::String& getPageAddress() const { return *m_pageAddress; }
  bool isFtpMode() const { return m_ftpMode; }
  // The client of the file's proxy, handed to the caller; null when the file named none.
  tamsa::HttpClient* takeHttpClient() { return m_httpClient.release(); }

private:
  void readLines(tamsa::LineReader& reader, int& loop, int& timeout);
  static bool parseValue(const tamsa::String& line, int keyLength, int& value);

  std::unique_ptr<tamsa::String> m_pageAddress;
  bool m_ftpMode = false;
  std::unique_ptr<tamsa::String> m_proxyHost;
  int m_proxyPort = -1;
  std::unique_ptr<tamsa::HttpClient> m_httpClient;
};

} // namespace zarnok
