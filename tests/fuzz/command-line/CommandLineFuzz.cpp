// The option parser over arbitrary argument vectors (the input's bytes, split at each zero byte).
// What it decides must be what the documented rules give: words read left to right; "--" ends the
// options; "--name" or "--name=value" for a long option, whose value is otherwise the next word;
// -h, -V and -q alone or together; the first help, version or mistake decides; no operands; the
// setting options' values checked as a person typed them; --format tsv|json, --best N (1 or more)
// and --encoding locale|utf-8|utf8|cp932, without regard to case. For a run, the settings the
// options leave over the defaults, and the output's format, count and character set, must be the
// ones the rules say.

#include "app/CommandLine.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

enum class Decision { RUN, HELP, VERSION, MISTAKE };

struct Expected {
  Decision decision = Decision::RUN;
  bool batch = false;
  bool quiet = false;
  std::optional<std::string> settings;
  std::optional<std::string> page;
  std::optional<std::string> proxyHost;
  std::optional<long> proxyPort;
  bool ftp = false;
  std::optional<long> loop;
  std::optional<long> timeout;
  std::optional<long> parallel;
  char family = 0; // '4' or '6' for -4 or -6, the last one given
  std::string format = "export";
  long best = 0;
  std::string encoding = "automatic";
};

std::string lowered(std::string text) {
  for (char& c : text) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return text;
}

// Digits only, at least one, and no more than the limit.
std::optional<long> number(const std::string& text, long limit) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  std::size_t first = text.find_first_not_of('0');
  std::string digits = first == std::string::npos ? "0" : text.substr(first);
  if (digits.size() > 10) {
    return std::nullopt;
  }
  long value = std::stol(digits);
  return value <= limit ? std::optional<long>(value) : std::nullopt;
}

// "an address with a blank or a control byte is refused": no byte up to 0x20, and no DEL.
bool sendable(const std::string& address) {
  for (char c : address) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      return false;
    }
  }
  return true;
}

// Applies one option's value; false for a value the rules refuse.
bool take(Expected& e, const std::string& name, const std::string& value) {
  if (name == "page") {
    e.page = value;
    return !value.empty() && sendable(value);
  }
  if (name == "settings") {
    e.settings = value;
    return !value.empty();
  }
  if (name == "loop") {
    e.loop = number(value, 2147483647);
    return e.loop.has_value();
  }
  if (name == "parallel") {
    // "--parallel N: 1 to 256"
    e.parallel = number(value, 256);
    return e.parallel.has_value() && *e.parallel > 0;
  }
  if (name == "format") {
    e.format = lowered(value);
    return e.format == "tsv" || e.format == "json";
  }
  if (name == "best") {
    std::optional<long> best = number(value, 2147483647);
    e.best = best.value_or(0);
    return best && *best > 0;
  }
  if (name == "encoding") {
    e.encoding = lowered(value) == "utf8" ? "utf-8" : lowered(value);
    return e.encoding == "locale" || e.encoding == "utf-8" || e.encoding == "cp932";
  }
  if (name == "timeout") {
    e.timeout = number(value, 2147483647);
    return e.timeout.has_value();
  }
  // proxy: HOST:PORT, split at the last colon, a host of at least one byte, a port of 1 to 65535
  std::size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    return false;
  }
  std::optional<long> port = number(value.substr(colon + 1), 65535);
  if (!port || *port == 0) {
    return false;
  }
  e.proxyHost = value.substr(0, colon);
  e.proxyPort = port;
  return sendable(value);
}

Expected model(const std::vector<std::string>& words) {
  static const std::map<std::string, bool> longOptions = {
      {"help", false},    {"version", false}, {"batch", false}, {"quiet", false},   {"ftp", false},
      {"page", true},     {"proxy", true},    {"loop", true},   {"timeout", true},  {"settings", true},
      {"parallel", true}, {"format", true},   {"best", true},   {"encoding", true},
  };
  Expected e;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size() && e.decision == Decision::RUN; ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      e.decision = Decision::MISTAKE; // an operand
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word[1] == '-') {
      std::string body = word.substr(2);
      std::size_t equals = body.find('=');
      auto option = longOptions.find(body.substr(0, equals));
      if (option == longOptions.end()) {
        e.decision = Decision::MISTAKE;
      } else if (!option->second) {
        if (equals != std::string::npos) {
          e.decision = Decision::MISTAKE;
        } else if (option->first == "help") {
          e.decision = Decision::HELP;
        } else if (option->first == "version") {
          e.decision = Decision::VERSION;
        } else {
          (option->first == "batch" ? e.batch : option->first == "quiet" ? e.quiet : e.ftp) = true;
        }
      } else if (equals != std::string::npos) {
        e.decision = take(e, option->first, body.substr(equals + 1)) ? Decision::RUN : Decision::MISTAKE;
      } else if (i + 1 < words.size()) {
        e.decision = take(e, option->first, words[++i]) ? Decision::RUN : Decision::MISTAKE;
      } else {
        e.decision = Decision::MISTAKE;
      }
    } else {
      for (std::size_t k = 1; k < word.size() && e.decision == Decision::RUN; ++k) {
        switch (word[k]) {
        case 'h':
          e.decision = Decision::HELP;
          break;
        case 'V':
          e.decision = Decision::VERSION;
          break;
        case 'q':
          e.quiet = true;
          break;
        case '4':
        case '6':
          e.family = word[k];
          break;
        default:
          e.decision = Decision::MISTAKE;
        }
      }
    }
  }
  return e;
}

std::string text(const tamsa::String& string) { return std::string(string.getBytes(), string.length()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  if (size > 0) {
    words.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0) {
        words.emplace_back();
      } else {
        words.back().push_back(static_cast<char>(data[i]));
      }
    }
  }
  std::vector<const char*> arguments{"zarnok-mirrors"};
  for (const std::string& word : words) {
    arguments.push_back(word.c_str());
  }
  arguments.push_back(nullptr);
  zarnok::CommandLine line(static_cast<int>(words.size() + 1), arguments.data());
  Expected e = model(words);

  using Action = zarnok::CommandLine::Action;
  Action action = e.decision == Decision::RUN       ? Action::RUN
                  : e.decision == Decision::HELP    ? Action::HELP
                  : e.decision == Decision::VERSION ? Action::VERSION
                                                    : Action::ERROR;
  check(line.getAction() == action);
  // A mistake is told in one line, with no control byte of the words; nothing else has an error.
  check(line.getError().empty() == (action != Action::ERROR));
  for (char c : line.getError()) {
    check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  if (action != Action::RUN) {
    return 0;
  }
  check(line.isBatch() == e.batch);
  check(line.isQuiet() == e.quiet);
  using Format = zarnok::CommandLine::Format;
  using Encoding = zarnok::CommandLine::Encoding;
  check(line.getFormat() == (e.format == "tsv" ? Format::TSV : e.format == "json" ? Format::JSON : Format::EXPORT));
  check(line.getBest() == e.best);
  check(line.getEncoding() == (e.encoding == "locale"  ? Encoding::LOCALE
                               : e.encoding == "utf-8" ? Encoding::UTF8
                               : e.encoding == "cp932" ? Encoding::CP932
                                                       : Encoding::AUTOMATIC));
  check(line.isSettingsFileNamed() == e.settings.has_value());
  check(line.getSettingsFile() == e.settings.value_or("qvsetting.txt"));

  zarnok::Settings defaults;
  zarnok::Settings settings;
  line.applyTo(settings);
  check(text(settings.getPageAddress()) == e.page.value_or(text(defaults.getPageAddress())));
  check(settings.isFtpMode() == e.ftp);
  check(settings.getLoop() ==
        (e.loop ? (*e.loop > 8 ? 8 : static_cast<int>(*e.loop)) : zarnok::Settings::DEFAULT_LOOP));
  // "--timeout MS ... as the timeout line": above 60000 counts as 60000.
  check(settings.getTimeout() ==
        (e.timeout ? static_cast<int>(*e.timeout > 60000 ? 60000 : *e.timeout) : zarnok::Settings::DEFAULT_TIMEOUT));
  check(settings.getParallel() == (e.parallel ? static_cast<int>(*e.parallel) : zarnok::Settings::DEFAULT_PARALLEL));
  check(settings.getFamilies() == (e.family == '4'   ? tamsa::AddressFamilies::IPV4
                                   : e.family == '6' ? tamsa::AddressFamilies::IPV6
                                                     : tamsa::AddressFamilies::BOTH));
  check((settings.getProxyHost() != nullptr) == e.proxyHost.has_value());
  if (e.proxyHost) {
    check(text(*settings.getProxyHost()) == *e.proxyHost);
    check(settings.getProxyPort() == *e.proxyPort);
  }
  return 0;
}
