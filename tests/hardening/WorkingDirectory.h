#pragma once
// A working directory the fault tests prepare for the program, so that its settings file can be
// anything: a folder, a link, garbage. POSIX; test code only.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace hardening {

// A fresh folder under /tmp, removed with the object.
class WorkingDirectory {
public:
  WorkingDirectory() {
    char pattern[] = "/tmp/zarnok-hardening-XXXXXX";
    m_path = mkdtemp(pattern);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_path, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

} // namespace hardening
