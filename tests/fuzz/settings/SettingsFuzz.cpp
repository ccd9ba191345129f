// The settings reader over arbitrary files. The file is written to memory and read as
// the program reads qvsetting.txt; every value it leaves must be the one the README's rules for
// the settings file give for the same bytes: the page address, the probe mode, the loop count,
// the time-out and the proxy, if any. The model reads the rules as a user would: lines end at
// any CR or LF, a line is a key up to its first tab and a value after it, numbers wrap as 32-bit
// arithmetic does.

#include "app/Settings.h"
#include "net/HttpException.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

// "A page or proxy value with a blank or a control byte ... is refused."
bool sendable(const std::string& address) {
  for (char c : address) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      return false;
    }
  }
  return true;
}

struct Values {
  std::string page;
  bool ftp = false;
  int loop = 3;
  int timeout = 3000;
  int parallel = 1;
  char family = 0; // "family\t4" or "family\t6", the last such line
  std::optional<std::string> proxyHost;
  std::optional<int> proxyPort;
  bool pageRefused = false;
  bool proxyRefused = false;
  bool portRefused = false;
};

// "Numbers are plain decimal digits", no digits at all reading as 0, past 2^31 - 1 wrapping.
std::optional<int> number(const std::string& text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = (value * 10 + static_cast<std::uint64_t>(c - '0')) % (std::uint64_t{1} << 32);
  }
  return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

Values expected(const std::uint8_t* data, std::size_t size, const std::string& defaultPage) {
  // Any CR or LF ends a line; the empty lines this makes between CR LF or LF CR set nothing.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\r' || data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(data[i]));
    }
  }
  Values values;
  values.page = defaultPage;
  for (const std::string& line : lines) {
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      continue;
    }
    std::string key = line.substr(0, tab);
    std::string value = line.substr(tab + 1);
    if (key == "page" && !value.empty()) {
      values.page = value;
      values.pageRefused = !sendable(value);
    } else if (key == "proxy" && !value.empty()) {
      values.proxyHost = value;
      values.proxyRefused = !sendable(value);
    } else if (key == "proxyport" && number(value)) {
      values.proxyPort = number(value);
      // "a port past 65535 (by its digits) is refused"; 0 is no proxy
      std::size_t first = value.find_first_not_of('0');
      values.portRefused =
          first != std::string::npos && (value.size() - first > 5 || std::stol(value.substr(first)) > 65535);
    } else if (key == "mode" && value == "ftp") {
      values.ftp = true;
    } else if (key == "loop" && number(value)) {
      int count = *number(value);
      values.loop = count > 8 ? 8 : count < 0 ? 1 : count;
    } else if (key == "timeout" && number(value)) {
      // "0 to 60000: above 60000 (or wrapped below 0) counts as 60000"
      int milliseconds = *number(value);
      values.timeout = milliseconds < 0 || milliseconds > 60000 ? 60000 : milliseconds;
    } else if (key == "parallel" && number(value)) {
      // "1 to 256 (a value outside counts as the nearer end)"
      int count = *number(value);
      values.parallel = count < 1 ? 1 : count > 256 ? 256 : count;
    } else if (key == "family" && (value == "4" || value == "6")) {
      values.family = value[0];
    }
  }
  return values;
}

std::string bytes(const tamsa::String* text) {
  return std::string(text->getBytes(), static_cast<std::size_t>(text->length()));
}

// The file, in memory and without a name in any folder, so that nothing is left behind however the
// fuzzer ends (it leaves with _exit, and a finding traps); it is read through its /proc/self/fd path.
class MemoryFile {
public:
  MemoryFile() : m_descriptor(memfd_create("qvsetting.txt", MFD_CLOEXEC)) { check(m_descriptor >= 0); }
  ~MemoryFile() { close(m_descriptor); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void write(const std::uint8_t* data, std::size_t size) const {
    check(ftruncate(m_descriptor, 0) == 0);
    check(size == 0 || pwrite(m_descriptor, data, size, 0) == static_cast<ssize_t>(size));
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(m_descriptor); }

private:
  int m_descriptor;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MemoryFile file;
  file.write(data, size);
  const std::string fileName = file.path();

  zarnok::Settings settings;
  std::string defaultPage = bytes(&settings.getPageAddress());
  settings.read(fileName.c_str());
  std::unique_ptr<tamsa::HttpClient> client(settings.createHttpClient());

  Values values = expected(data, size, defaultPage);
  check(bytes(&settings.getPageAddress()) == values.page);
  check(settings.isFtpMode() == values.ftp);
  check(settings.getLoop() == values.loop);
  check(settings.getTimeout() == values.timeout);
  check(settings.getParallel() == values.parallel);
  check(settings.getFamilies() == (values.family == '4'   ? tamsa::AddressFamilies::IPV4
                                   : values.family == '6' ? tamsa::AddressFamilies::IPV6
                                                          : tamsa::AddressFamilies::BOTH));
  // "the proxy is used only with a host and a port above 0"
  bool proxy = values.proxyHost && values.proxyPort && *values.proxyPort > 0;
  check((client != nullptr) == proxy);
  if (client) {
    check(client->getProxyHost() != nullptr && bytes(client->getProxyHost()) == *values.proxyHost);
    check(client->getProxyPort() == *values.proxyPort);
    check(bytes(client->getUserAgent()) == "tamsa/net/HttpClient r1");
  }
  // "when the value would be used, the pass ends with the failure message": the page always, the
  // proxy's host and port when there is a proxy host.
  bool refused = values.pageRefused || (values.proxyHost && (values.proxyRefused || values.portRefused));
  bool failed = false;
  try {
    settings.checkAddresses();
  } catch (tamsa::HttpException* exception) {
    std::unique_ptr<tamsa::HttpException> owned(exception);
    failed = true;
  }
  check(failed == refused);
  return 0;
}
