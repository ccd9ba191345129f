#pragma once
// A fresh folder under /tmp made the current directory for one test, removed afterwards. Used by
// the kernel file tests and by the io tests (tests/io).

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class ScratchFolder {
public:
  ScratchFolder() {
    char name[] = "/tmp/tamsa-files-XXXXXX";
    m_path = mkdtemp(name);
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_path);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(m_previous);
    std::filesystem::remove_all(m_path);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return m_path; }
  // The folder's path as the platform writes it.
  std::string platformPath() const {
    std::string path = m_path;
    for (char& c : path) {
      if (c == '/') {
        c = '\\';
      }
    }
    return path;
  }

  void write(const std::string& name, const std::string& content) const {
    std::ofstream(m_path + "/" + name, std::ios::binary) << content;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(m_path + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void makeFolder(const std::string& name) const { std::filesystem::create_directories(m_path + "/" + name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(m_path + "/" + name); }

private:
  std::string m_path;
  std::filesystem::path m_previous;
};
