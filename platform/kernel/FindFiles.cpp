#include "platform/api/Kernel.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/FileErrors.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/PathMapping.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using platform::CodePage;
using platform::FileErrors;
using platform::HandleTable;
using platform::PathMapping;

namespace platform {

namespace {

// The matches of one search in name order, collected when it starts and handed out one by one; a
// name without wildcards that exists as written comes first, ahead of its case variants, which are
// looked for only when the next match is asked for.
class FindObject : public KernelObject {
public:
  FindObject(std::string folder, std::vector<std::string> names)
      : m_folder(std::move(folder)), m_names(std::move(names)) {}
  FindObject(std::string folder, const std::string& asWritten)
      : m_folder(std::move(folder)), m_names{asWritten}, m_variantsOf(asWritten) {}

  bool next(WIN32_FIND_DATAA* data) {
    if (nextCollected(data)) {
      return true;
    }
    if (m_variantsOf.empty()) {
      return false;
    }
    if (!matchesIn(m_folder, m_variantsOf, m_names)) {
      m_names.clear();
    }
    m_names.erase(std::remove(m_names.begin(), m_names.end(), m_variantsOf), m_names.end());
    m_next = 0;
    m_variantsOf.clear();
    return nextCollected(data);
  }

  // The next of the matches collected so far, without looking for case variants.
  bool nextCollected(WIN32_FIND_DATAA* data) {
    while (m_next < m_names.size()) {
      const std::string& name = m_names[m_next++];
      struct stat status;
      std::string path = m_folder == "/" ? "/" + name : m_folder + "/" + name;
      // An entry removed since the search began is passed over.
      if (stat(path.c_str(), &status) != 0 && lstat(path.c_str(), &status) != 0) {
        continue;
      }
      fill(data, name, status);
      return true;
    }
    return false;
  }

  // The entries of folder that match pattern, in name order; false, with errno set, when the
  // folder cannot be opened.
  static bool matchesIn(const std::string& folder, const std::string& pattern, std::vector<std::string>& names) {
    names.clear();
    DIR* opened = opendir(folder.c_str());
    if (opened == nullptr) {
      return false;
    }
    std::unique_ptr<DIR, DirectoryCloser> directory(opened);
    while (dirent* entry = readdir(directory.get())) {
      std::string name = entry->d_name;
      if (name != "." && name != ".." && PathMapping::matches(pattern, name)) {
        names.push_back(std::move(name));
      }
    }
    std::sort(names.begin(), names.end());
    return true;
  }

private:
  static FILETIME fileTime(const struct timespec& time) {
    // 100-nanosecond intervals since 1601-01-01.
    constexpr unsigned long long EPOCH_DIFFERENCE = 116444736000000000ULL;
    unsigned long long value = EPOCH_DIFFERENCE + static_cast<unsigned long long>(time.tv_sec) * 10000000ULL +
                               static_cast<unsigned long long>(time.tv_nsec) / 100;
    return {static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
  }

  static void fill(WIN32_FIND_DATAA* data, const std::string& name, const struct stat& status) {
    std::memset(data, 0, sizeof *data);
    DWORD attributes = 0;
    if (S_ISDIR(status.st_mode)) {
      attributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if ((status.st_mode & S_IWUSR) == 0) {
      attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (name[0] == '.') {
      attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    data->dwFileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    data->ftCreationTime = fileTime(status.st_ctim);
    data->ftLastAccessTime = fileTime(status.st_atim);
    data->ftLastWriteTime = fileTime(status.st_mtim);
    auto size = S_ISDIR(status.st_mode) ? 0ULL : static_cast<unsigned long long>(status.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    std::string cp932 = CodePage::fromUtf8(name);
    size_t length = std::min(cp932.size(), sizeof data->cFileName - 1);
    std::memcpy(data->cFileName, cp932.data(), length);
  }

  struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
  };

  std::string m_folder;
  std::vector<std::string> m_names;
  size_t m_next = 0;
  std::string m_variantsOf; // the name as written whose case variants are still to be looked for
};

} // namespace

} // namespace platform

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA data) {
  if (fileName == nullptr || fileName[0] == '\0' || data == nullptr) {
    SetLastError(fileName == nullptr || fileName[0] == '\0' ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = PathMapping::toPosix(fileName);
  std::string folder = PathMapping::folderOf(path);
  std::string pattern = PathMapping::finalPartOf(path);
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // A name without wildcards that exists as written is found without reading the folder (a file
  // the program names, such as its settings, is mostly written as it is stored).
  if (pattern.find_first_of("*?") == std::string::npos && pattern != "." && pattern != "..") {
    auto search = std::make_shared<platform::FindObject>(folder, pattern);
    if (search->nextCollected(data)) {
      return HandleTable::instance().add(std::move(search));
    }
  }
  std::vector<std::string> names;
  if (!platform::FindObject::matchesIn(folder, pattern, names)) {
    int error = errno;
    SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : FileErrors::fromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<platform::FindObject>(folder, std::move(names));
  if (!search->next(data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return HandleTable::instance().add(std::move(search));
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data) {
  auto object = HandleTable::instance().findAs<platform::FindObject>(search);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->next(data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE search) {
  if (!HandleTable::instance().findAs<platform::FindObject>(search) || !HandleTable::instance().remove(search)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
