#pragma once
// Locales made for a test with localedef into a temporary folder of its own, to be used through
// LOCPATH without touching the system's locales; the folder goes with the object. POSIX; test
// code only.

#include <map>
#include <string>

namespace support {

class LocaleFolder {
public:
  LocaleFolder();
  ~LocaleFolder();
  LocaleFolder(const LocaleFolder&) = delete;
  LocaleFolder& operator=(const LocaleFolder&) = delete;

  // Makes the locale name ("ja_JP.UTF-8") from the definition input ("ja_JP") and the character
  // set ("UTF-8", "EUC-JP"); false, with localedef's words in error(), when it cannot.
  bool make(const std::string& name, const std::string& input, const std::string& charset);
  const std::string& path() const { return m_path; }
  const std::string& error() const { return m_error; }
  // The environment that runs a program in the locale name made here.
  std::map<std::string, std::string> environment(const std::string& name) const;

private:
  std::string m_path;
  std::string m_error;
};

} // namespace support
