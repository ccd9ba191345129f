/*
 * Turns the argument words into an action, output choices and a list of settings overrides. One
 * pass from left to right sorts the words into long options, groups of short ones and operands,
 * checks each value before storing it, and ends as soon as the action is no longer RUN. Overrides
 * wait as pairs of key and text until applyTo puts them over the settings, so the settings file
 * has to be read before that call. Errors are kept as a translated line for the caller and are not
 * printed here.
 */
#include "app/CommandLine.h"

#include "app/ConfiguredAddress.h"
#include "lang/Messages.h"
#include "platform/api/Kernel.h"

#include <cstring>

#ifndef ZARNOK_VERSION
#define ZARNOK_VERSION "0"
#endif

namespace zarnok {

namespace {

// The long options: a new one is a row here and a case where its kind is handled.
const CommandLine::LongOption LONG_OPTIONS[] = {
    {"help", CommandLine::Option::HELP, false},        {"version", CommandLine::Option::VERSION, false},
    {"batch", CommandLine::Option::BATCH, false},      {"quiet", CommandLine::Option::QUIET, false},
    {"ftp", CommandLine::Option::FTP, false},          {"settings", CommandLine::Option::SETTINGS, true},
    {"page", CommandLine::Option::PAGE, true},         {"proxy", CommandLine::Option::PROXY, true},
    {"loop", CommandLine::Option::LOOP, true},         {"timeout", CommandLine::Option::TIMEOUT, true},
    {"parallel", CommandLine::Option::PARALLEL, true}, {"format", CommandLine::Option::FORMAT, true},
    {"best", CommandLine::Option::BEST, true},         {"encoding", CommandLine::Option::ENCODING, true},
};

// Changes only ASCII letters, so the result does not depend on the locale.
std::string lowered(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

// Plain decimal digits, at least one, whose value is no more than maximum.
bool isNumber(const std::string& text, long long maximum) {
  if (text.empty()) {
    return false;
  }
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
    // Testing after each digit keeps value small however long the text is, so it cannot overflow.
    // Leading zeros are accepted: "007" counts as 7.
    if (value > maximum) {
      return false;
    }
  }
  return true;
}

// The largest 32-bit signed integer, so that an accepted number fits an int.
constexpr long long MAX_NUMBER = 2147483647;

} // namespace

std::string CommandLine::quoted(const std::string& word) {
  std::string shown = "'";
  for (char c : word) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, test as below
    // 0x20 and turn into '?'.
    auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return shown + "'";
}

std::string CommandLine::writeFailure(DWORD error) {
  switch (error) {
  case ERROR_DISK_FULL:
    return tamsa::translated("the disk is full");
  case ERROR_BROKEN_PIPE:
    return tamsa::translated("the reader has gone");
  default:
    return tamsa::translated("a write error (system error %s)", {std::to_string(error)});
  }
}

namespace {} // namespace

CommandLine::CommandLine(int count, const char* const* arguments) { read(count, arguments); }

void CommandLine::read(int count, const char* const* arguments) {
  bool options = true;
  // Word 0 is the program's name. Because the action is tested before each word, "--help --bogus"
  // shows the help and the second word is never looked at. takeLong may move index on past a
  // value.
  for (int index = 1; index < count && m_action == Action::RUN; ++index) {
    // A null entry becomes an empty word, which ends up below as an extra operand.
    std::string word = arguments[index] != nullptr ? arguments[index] : "";
    if (options && word == "--") {
      options = false;
    } else if (options && word.size() > 2 && word.compare(0, 2, "--") == 0) {
      std::size_t equals = word.find('=');
      std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      if (equals == std::string::npos) {
        takeLong(name, nullptr, index, count, arguments);
      } else {
        // After "--page=" the value is empty but not null, so the option's own check refuses it
        // and the next word is not taken in its place.
        std::string value = word.substr(equals + 1);
        takeLong(name, &value, index, count, arguments);
      }
    } else if (options && word.size() > 1 && word[0] == '-') {
      takeShort(word.substr(1));
    } else {
      fail(tamsa::translated("extra operand %s", {quoted(word)}));
    }
  }
}

// A null value means that the word had no '='. index belongs to the loop in read and is moved on
// when the next word is used up as the value.
bool CommandLine::takeLong(const std::string& name, const std::string* value, int& index, int count,
                           const char* const* arguments) {
  const LongOption* option = nullptr;
  for (const LongOption& candidate : LONG_OPTIONS) {
    // Only the full name matches; a shortened one such as "--vers" is reported as unrecognized.
    if (name == candidate.name) {
      option = &candidate;
    }
  }
  if (option == nullptr) {
    return fail(tamsa::translated("unrecognized option %s", {quoted("--" + name)}));
  }
  if (!option->takesValue) {
    if (value != nullptr) {
      return fail(tamsa::translated("option %s doesn't allow an argument", {quoted("--" + name)}));
    }
    return takeFlag(option->option);
  }
  if (value != nullptr) {
    return takeValue(option->option, *value);
  }
  // The next word is taken whatever it looks like: "--settings --batch" names a file "--batch" and
  // does not start a batch run.
  if (index + 1 < count && arguments[index + 1] != nullptr) {
    return takeValue(option->option, arguments[++index]);
  }
  return fail(tamsa::translated("option %s requires an argument", {quoted("--" + name)}));
}

bool CommandLine::takeFlag(Option option) {
  switch (option) {
  case Option::HELP:
    m_action = Action::HELP;
    break;
  case Option::VERSION:
    m_action = Action::VERSION;
    break;
  case Option::BATCH:
    m_batch = true;
    break;
  case Option::QUIET:
    m_quiet = true;
    break;
  // Of the table's rows without a value only FTP gets here. A new flag needs its own case above,
  // or it would switch the mode to ftp.
  default:
    m_overrides.emplace_back(Settings::Key::MODE, "ftp");
    break;
  }
  return true;
}

bool CommandLine::takeShort(const std::string& flags) {
  // Letters count in order, and h or V ends the group: "-hx" shows the help, while "-xh" is an
  // error. "-qV" sets quiet first and then asks for the version.
  for (char flag : flags) {
    if (flag == 'h') {
      m_action = Action::HELP;
      return true;
    }
    if (flag == 'V') {
      m_action = Action::VERSION;
      return true;
    }
    if (flag == '4' || flag == '6') {
      // Both digits of "-46" are recorded, and applyTo sets them in that order, 4 and then 6.
      m_overrides.emplace_back(Settings::Key::FAMILY, std::string(1, flag));
      continue;
    }
    if (flag != 'q') {
      return fail(tamsa::translated("invalid option -- %s", {quoted(std::string(1, flag))}));
    }
    m_quiet = true;
  }
  return true;
}

// Each case checks the value completely before it stores anything, so a refused value leaves no
// override behind.
bool CommandLine::takeValue(Option option, const std::string& value) {
  switch (option) {
  case Option::SETTINGS:
    if (value.empty()) {
      return fail(tamsa::translated("invalid settings file %s", {quoted("")}));
    }
    m_settingsFile = value;
    m_settingsNamed = true;
    return true;
  case Option::PAGE:
    if (value.empty()) {
      return fail(tamsa::translated("invalid page address %s", {quoted("")}));
    }
    if (std::string fault = ConfiguredAddress::fault(value); !fault.empty()) {
      return fail(tamsa::translated("invalid page address %s: --page %s", {quoted(value), fault}));
    }
    m_overrides.emplace_back(Settings::Key::PAGE, value);
    return true;
  case Option::PROXY: {
    // The last colon divides host from port, so a host may contain colons itself: "[::1]:8080"
    // gives "[::1]" and "8080".
    std::size_t colon = value.rfind(':');
    std::string port = colon == std::string::npos ? "" : value.substr(colon + 1);
    // Refuses a missing colon, an empty host, and a port that is not a number up to 65535. The
    // search for a digit other than '0' catches "0" and "00", which isNumber accepts.
    if (colon == std::string::npos || colon == 0 || !isNumber(port, 65535) ||
        port.find_first_not_of('0') == std::string::npos) {
      return fail(tamsa::translated("invalid proxy %s: give HOST:PORT, a port from 1 to 65535", {quoted(value)}));
    }
    if (std::string fault = ConfiguredAddress::fault(value); !fault.empty()) {
      return fail(tamsa::translated("invalid proxy %s: --proxy %s", {quoted(value), fault}));
    }
    // One option fills two settings: "cache:3128" stores "cache" and "3128".
    m_overrides.emplace_back(Settings::Key::PROXY, value.substr(0, colon));
    m_overrides.emplace_back(Settings::Key::PROXY_PORT, port);
    return true;
  }
  case Option::LOOP:
    // Zero is allowed here, unlike for the counts of best mirrors and parallel probes.
    if (!isNumber(value, MAX_NUMBER)) {
      return fail(tamsa::translated("invalid loop count %s", {quoted(value)}));
    }
    m_overrides.emplace_back(Settings::Key::LOOP, value);
    return true;
  case Option::FORMAT:
    if (lowered(value) == "tsv" || lowered(value) == "json") {
      m_format = lowered(value) == "tsv" ? Format::TSV : Format::JSON;
      return true;
    }
    return fail(tamsa::translated("invalid format %s: give tsv or json", {quoted(value)}));
  case Option::BEST:
    // Zero must be refused because m_best uses 0 to mean the whole list.
    if (!isNumber(value, MAX_NUMBER) || value.find_first_not_of('0') == std::string::npos) {
      return fail(tamsa::translated("invalid count of best mirrors %s: give 1 or more", {quoted(value)}));
    }
    // The conversion cannot throw or be cut short: the text is all digits and at most 2147483647.
    m_best = static_cast<int>(std::stol(value));
    return true;
  case Option::ENCODING: {
    const std::string name = lowered(value);
    if (name == "locale") {
      m_encoding = Encoding::LOCALE;
    } else if (name == "utf-8" || name == "utf8") {
      m_encoding = Encoding::UTF8;
    } else if (name == "cp932") {
      m_encoding = Encoding::CP932;
    } else {
      return fail(tamsa::translated("invalid encoding %s: give locale, utf-8 or cp932", {quoted(value)}));
    }
    return true;
  }
  case Option::PARALLEL:
    if (!isNumber(value, Settings::MAX_PARALLEL) || value.find_first_not_of('0') == std::string::npos) {
      return fail(tamsa::translated("invalid parallel count %s: give 1 to 256", {quoted(value)}));
    }
    m_overrides.emplace_back(Settings::Key::PARALLEL, value);
    return true;
  // TIMEOUT is the one option left for this branch. A new option with a value needs a case above,
  // or its value would be stored as the time-out.
  default:
    if (!isNumber(value, MAX_NUMBER)) {
      return fail(tamsa::translated("invalid time-out %s", {quoted(value)}));
    }
    m_overrides.emplace_back(Settings::Key::TIMEOUT, value);
    return true;
  }
}

// Setting the action is what stops the loop in read, which ignores the returned false; so the
// first error is the one kept. The false lets the take functions fail in a single return
// statement.
bool CommandLine::fail(std::string error) {
  m_action = Action::ERROR;
  m_error = std::move(error);
  return false;
}

// Replays the overrides in the order typed, so an option given twice is set twice, the later value
// last.
void CommandLine::applyTo(Settings& settings) const {
  for (const auto& [key, value] : m_overrides) {
    settings.set(key, value.data(), static_cast<int>(value.size()));
  }
}

// This text is written by hand and not built from LONG_OPTIONS, so a new row there needs a line
// here too.
std::string CommandLine::usage() {
  return tamsa::translated(
      "Usage: zarnok-mirrors [OPTION]...\n"
      "Fetch the mirror-list page, measure how fast each mirror answers and show them ranked.\n"
      "\n"
      "  -h, --help           show this help and exit\n"
      "  -V, --version        show the version and exit\n"
      "      --batch          open no window: print the ranked list on standard output\n"
      "  -q, --quiet          show no progress line on a terminal in a batch run\n"
      "      --settings FILE  read FILE instead of looking for qvsetting.txt\n"
      "      --page URL       fetch the mirror list from URL\n"
      "      --proxy HOST:PORT  fetch the page through this HTTP proxy\n"
      "      --ftp            time TCP connects to port 21 instead of ICMP echoes\n"
      "      --loop N         attempts per mirror, 0 to 8 (larger counts as 8)\n"
      "      --timeout MS     time-out of one attempt, in milliseconds\n"
      "      --parallel N     measure up to N mirrors at once, 1 to 256 (default 1: one after another)\n"
      "  -4, -6               measure the mirrors over IPv4 only, or IPv6 only (default: the\n"
      "                       first address of either family, in the system's order)\n"
      "      --format FORMAT  write the list as tsv or json lines for scripts, times in ms\n"
      "      --best N         write only the first N mirrors of the list\n"
      "      --encoding SET   the list's character set: locale, utf-8 or cp932 (default: the\n"
      "                       locale's on a terminal, else utf-8)\n"
      "      --               end the options\n"
      "\n"
      "The options override the settings file's values. Exit status: 0 when the window was\n"
      "closed or a batch run finished, 1 when the page could not be fetched or read, 2 for a\n"
      "wrong command line; with --format, 3 when no mirror answered and 4 when the page\n"
      "listed none.\n");
}

std::string CommandLine::version() {
  return std::string(PROGRAM) + " " + ZARNOK_VERSION +
         "\n"
         "Copyright (C) 2026 The zarnok-mirrors authors\n"
         "License MIT (Expat): <https://spdx.org/licenses/MIT.html>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string CommandLine::hint() { return tamsa::translated("Try '%s --help' for more information.\n", {PROGRAM}); }

} // namespace zarnok
