// The known folders on Linux, as the XDG base directory rules place them: the user's settings in
// $XDG_CONFIG_HOME (an absolute path; otherwise ignored), else ~/.config; the machine's in /etc.

#include "platform/api/KernelFiles.h"
#include "platform/api/Shell.h"

#include "platform/kernel/CodePage.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace {

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return home;
  }
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
}

std::string posixFolder(int folder) {
  switch (folder) {
  case CSIDL_APPDATA: {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    if (configured != nullptr && configured[0] == '/') {
      return configured;
    }
    std::string home = homeFolder();
    return home.empty() ? "" : (home == "/" ? "" : home) + "/.config";
  }
  case CSIDL_COMMON_APPDATA:
    return "/etc";
  default:
    return "";
  }
}

} // namespace

HRESULT SHGetFolderPathA(HWND window, int folder, HANDLE token, DWORD flags, LPSTR path) {
  if (window != nullptr || token != nullptr || flags != SHGFP_TYPE_CURRENT || path == nullptr) {
    return E_FAIL;
  }
  std::string posix = posixFolder(folder);
  while (posix.size() > 1 && posix.back() == '/') {
    posix.pop_back();
  }
  if (posix.empty()) {
    return E_FAIL;
  }
  // A name with letters CP932 does not have could not be opened again by that name.
  std::string cp932 = platform::CodePage::fromUtf8(posix);
  if (platform::CodePage::toUtf8(cp932) != posix || cp932.size() >= MAX_PATH) {
    return E_FAIL;
  }
  for (std::size_t index = 0; index < cp932.size(); ++index) {
    if (platform::CodePage::isLeadByte(static_cast<unsigned char>(cp932[index]))) {
      ++index;
    } else if (cp932[index] == '/') {
      cp932[index] = '\\';
    }
  }
  std::memcpy(path, cp932.c_str(), cp932.size() + 1);
  return S_OK;
}
