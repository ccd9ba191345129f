/*
 * Saves the texts of both files when the object is made, changes the files on request and writes
 * the saved texts back at the end. Every write first asks available(), so outside such a namespace
 * the files stay untouched.
 */
#include "tests/support/NamespaceHosts.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace support {

namespace {

constexpr const char* HOSTS = "/etc/hosts";
constexpr const char* ADDRESS_ORDER = "/etc/gai.conf";

bool readFile(const char* path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

bool writeFile(const char* path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // The stream buffers its text, so a failed write may show only at the flush.
  return static_cast<bool>(file << text) && static_cast<bool>(file.flush());
}

} // namespace

bool NamespaceHosts::available() {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // "... /etc rw,... - overlay netns-run-etc rw,..."
    if (line.find(" /etc ") != std::string::npos && line.find(" - overlay netns-run-etc ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

NamespaceHosts::NamespaceHosts() {
  readFile(HOSTS, m_hosts);
  m_hadAddressOrder = readFile(ADDRESS_ORDER, m_addressOrder);
}

NamespaceHosts::~NamespaceHosts() {
  if (!available()) {
    return;
  }
  writeFile(HOSTS, m_hosts);
  if (m_hadAddressOrder) {
    writeFile(ADDRESS_ORDER, m_addressOrder);
  } else {
    // A file that was not there before is removed, not left behind empty.
    std::remove(ADDRESS_ORDER);
  }
}

bool NamespaceHosts::add(const std::string& address, const std::string& names) {
  std::string text;
  // The file is rewritten whole with the new line at its end, so lines from earlier calls stay.
  return available() && readFile(HOSTS, text) && writeFile(HOSTS, text + address + "\t" + names + "\n");
}

bool NamespaceHosts::setAddressOrder(const std::string& text) { return available() && writeFile(ADDRESS_ORDER, text); }

} // namespace support
