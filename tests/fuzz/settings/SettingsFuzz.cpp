// The settings reader over arbitrary files. The file is written to a private folder and read as
// the program reads qvsetting.txt; every value it leaves must be the one a plain model of the
// key rules gives for the same bytes: the page address, the probe mode, the loop count and the
// time-out (both starting from the program's defaults), and the proxy, if any.

#include "app/Settings.h"
#include "tests/fuzz/mirror-list/PageModel.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Values {
  std::string page;
  bool ftp = false;
  int loop = 3;
  int timeout = 3000;
  std::string proxyHost;
  bool hasProxyHost = false;
  int proxyPort = -1;
};

// Decimal digits only, the empty text 0, 32-bit wrap-around; none for any other byte.
std::optional<int> decimal(const std::string& text) {
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
  }
  return static_cast<int>(value);
}

bool startsWith(const std::string& line, const char* key) { return line.compare(0, std::strlen(key), key) == 0; }

Values expected(const std::uint8_t* data, std::size_t size, const std::string& defaultPage) {
  Values values;
  values.page = defaultPage;
  model::Lines lines(data, size);
  while (std::optional<std::string> line = lines.next()) {
    if (startsWith(*line, "page\t")) {
      if (line->size() > 5) {
        values.page = line->substr(5);
      }
    } else if (startsWith(*line, "proxy\t")) {
      if (line->size() > 6) {
        values.proxyHost = line->substr(6);
        values.hasProxyHost = true;
      }
    } else if (startsWith(*line, "proxyport\t")) {
      values.proxyPort = decimal(line->substr(10)).value_or(values.proxyPort);
    } else if (startsWith(*line, "mode\t")) {
      values.ftp = values.ftp || *line == "mode\tftp";
    } else if (startsWith(*line, "loop\t")) {
      values.loop = decimal(line->substr(5)).value_or(values.loop);
      values.loop = values.loop > 8 ? 8 : values.loop < 0 ? 1 : values.loop;
    } else if (startsWith(*line, "timeout\t")) {
      values.timeout = decimal(line->substr(8)).value_or(values.timeout);
    }
  }
  return values;
}

std::string bytes(const tamsa::String* text) { return std::string(text->getBytes(), static_cast<std::size_t>(text->length())); }

const std::string& fileName() {
  static const std::string name = [] {
    char pattern[] = "/tmp/settings-fuzz-XXXXXX";
    const char* folder = mkdtemp(pattern);
    model::check(folder != nullptr);
    return std::string(folder) + "/qvsetting.txt";
  }();
  return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(fileName().c_str(), "wb");
  model::check(file != nullptr);
  model::check(size == 0 || std::fwrite(data, 1, size, file) == size);
  model::check(std::fclose(file) == 0);

  zarnok::Settings settings;
  std::string defaultPage = bytes(&settings.getPageAddress());
  int loop = 3;
  int timeout = 3000;
  settings.read(fileName().c_str(), loop, timeout);
  std::unique_ptr<tamsa::HttpClient> client(settings.takeHttpClient());

  Values values = expected(data, size, defaultPage);
  model::check(bytes(&settings.getPageAddress()) == values.page);
  model::check(settings.isFtpMode() == values.ftp);
  model::check(loop == values.loop);
  model::check(timeout == values.timeout);
  bool proxy = values.hasProxyHost && values.proxyPort > 0;
  model::check((client != nullptr) == proxy);
  if (client) {
    model::check(client->getProxyHost() != nullptr && bytes(client->getProxyHost()) == values.proxyHost);
    model::check(client->getProxyPort() == values.proxyPort);
    model::check(bytes(client->getUserAgent()) == "tamsa/net/HttpClient r1");
  }
  return 0;
}
