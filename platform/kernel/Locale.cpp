// The user's locale: the program's message catalog and the locale's character set.
#include "platform/api/Kernel.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <libintl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string& localeCharset() {
  static std::string charset = "ANSI_X3.4-1968";
  return charset;
}

std::string& messageDomain() {
  static std::string domain;
  return domain;
}

// share/locale beside the folder of the running program: <prefix>/bin/../share/locale once
// installed, and the build tree's own share/locale, where the build puts the compiled catalogs,
// when the program runs from there.
std::string catalogFolderBesideProgram() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    return "";
  }
  std::string program(path, static_cast<std::size_t>(length));
  std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) {
    return "";
  }
  std::string folder = program.substr(0, slash) + "/../share/locale";
  struct stat status;
  return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? folder : "";
}

} // namespace

void PlatformStartLocale(LPCSTR domain, LPCSTR installedFolder) {
  // Only the messages' language is taken for the whole process: the character type stays C, which
  // the display code (Xlib's text conversions, the input method's own switch) counts on, and the
  // locale's character set is asked for on its own (PlatformLocaleCharset).
  const char* messages = std::setlocale(LC_MESSAGES, "");
  const bool untranslated =
      messages == nullptr || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0;
  // The user's character set, read under the user's character type and then back to C. (newlocale
  // would leave the process's own alone too, but leaks its LOCPATH list in glibc.)
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    localeCharset() = nl_langinfo(CODESET);
  }
  std::setlocale(LC_CTYPE, "C");
  messageDomain() = domain;
  // Under the C locale gettext gives every message as it is written, whatever catalog is bound:
  // the folder beside the program is not looked for.
  if (untranslated) {
    return;
  }
  std::string folder = catalogFolderBesideProgram();
  bindtextdomain(domain, folder.empty() ? installedFolder : folder.c_str());
  // Every text inside the program is CP932; the standard handles convert it on the way out.
  bind_textdomain_codeset(domain, "CP932");
  textdomain(domain);
}

LPCSTR PlatformTranslate(LPCSTR message) {
  if (messageDomain().empty() || message == nullptr || *message == '\0') {
    return message;
  }
  return dgettext(messageDomain().c_str(), message);
}

LPCSTR PlatformLocaleCharset() { return localeCharset().c_str(); }

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_ADDRESS_SANITIZER 1 // clang's way of saying it
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PLATFORM_ADDRESS_SANITIZER)
// glibc's setlocale keeps the LOCPATH list it splits (argz) for as long as the process lives; a leak
// checker would call every run under LOCPATH a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\nleak:__argz_create_sep\n"; }
#endif
