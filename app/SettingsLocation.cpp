/*
 * Lists the possible places in order of preference and picks the first that has file attributes,
 * without opening it.
 */
#include "app/SettingsLocation.h"

#include "app/Settings.h"
#include "platform/api/KernelFiles.h"
#include "platform/api/KernelFormat.h"
#include "platform/api/Shell.h"

namespace zarnok {

namespace {

constexpr const char* FOLDER = "zarnok-mirrors";

} // namespace

std::vector<std::string> SettingsLocation::candidates() {
  std::vector<std::string> places{Settings::FILE_NAME};
  // The user's folder comes before the machine's, so a user's own file wins over the shared one.
  for (int folder : {CSIDL_APPDATA, CSIDL_COMMON_APPDATA}) {
    char path[MAX_PATH];
    if (SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK) {
      places.push_back(std::string(path) + "\\" + FOLDER + "\\" + Settings::FILE_NAME);
    }
  }
  return places;
}

std::string SettingsLocation::find() {
  for (const std::string& place : candidates()) {
    if (GetFileAttributesA(place.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return place;
    }
  }
  return "";
}

std::string SettingsLocation::shown(const std::string& path) {
  std::string shownPath = path;
  // Lead and trail byte are stepped over together, so only a backslash that is a whole character
  // becomes '/'.
  for (std::size_t index = 0; index < shownPath.size(); ++index) {
    if (IsDBCSLeadByte(static_cast<BYTE>(shownPath[index]))) {
      ++index; // a trail byte may be '\'
    } else if (shownPath[index] == '\\') {
      shownPath[index] = '/';
    }
  }
  return shownPath;
}

} // namespace zarnok
