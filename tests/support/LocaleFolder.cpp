/*
 * Makes a temporary folder, has localedef fill it with one locale per make(), and hands the folder
 * to programs as LOCPATH. An empty m_path means that the folder could not be made: make() then
 * refuses and the destructor removes nothing.
 */
#include "tests/support/LocaleFolder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace support {

LocaleFolder::LocaleFolder() {
  char pattern[] = "/tmp/zarnok-locales-XXXXXX";
  if (mkdtemp(pattern) != nullptr) {
    m_path = pattern;
  }
}

LocaleFolder::~LocaleFolder() {
  if (!m_path.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
}

bool LocaleFolder::make(const std::string& name, const std::string& input, const std::string& charset) {
  if (m_path.empty()) {
    m_error = "no temporary folder";
    return false;
  }
  // The shell's 2>&1 brings localedef's messages, which go to standard error, into the pipe that
  // fills m_error.
  std::string command = "localedef -i " + input + " -f " + charset + " " + m_path + "/" + name + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    m_error = "cannot run localedef";
    return false;
  }
  m_error.clear();
  char chunk[512];
  while (std::size_t count = std::fread(chunk, 1, sizeof chunk, pipe)) {
    m_error.append(chunk, count);
  }
  // The status only goes into the message; whether LC_CTYPE exists decides the result.
  int status = pclose(pipe);
  // localedef answers 1 for warnings it still wrote the locale after.
  bool made = std::filesystem::exists(m_path + "/" + name + "/LC_CTYPE");
  if (!made) {
    m_error = "localedef " + name + " (status " + std::to_string(status) + "): " + m_error;
  }
  return made;
}

std::map<std::string, std::string> LocaleFolder::environment(const std::string& name) const {
  return {{"LOCPATH", m_path}, {"LANG", name}};
}

} // namespace support
