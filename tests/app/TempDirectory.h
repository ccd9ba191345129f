#pragma once
// A fresh directory under /tmp for one test, removed with everything in it afterwards, and a way
// to write a file there byte for byte.

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace apptest {

class TempDirectory {
public:
  TempDirectory() {
    char pattern[] = "/tmp/zarnok-test-XXXXXX";
    m_path = mkdtemp(pattern);
  }
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return m_path; }

  std::string write(const std::string& name, const std::string& bytes) const {
    std::string file = m_path + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

private:
  std::string m_path;
};

} // namespace apptest
