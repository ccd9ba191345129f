/*
 * Looks up symbols in shared modules, loading each module with dlopen on first need and keeping
 * its handle in a process-wide map keyed by file name. One mutex covers the map, the load and the
 * lookup, so threads asking together load a module once. A failed load is not recorded, so the
 * next call searches again.
 */
#include "platform/kernel/LoadableModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace platform {

namespace {

struct LoadedModules {
  std::mutex mutex;
  std::map<std::string, void*, std::less<>> handles; // never closed
};

// Never destroyed, as the modules are never closed: a thread may still be loading one while the
// program's static destructors run.
LoadedModules& loadedModules() {
  static LoadedModules* const modules = new LoadedModules;
  return *modules;
}

std::string programFolder() {
  std::vector<char> path(PATH_MAX + 1);
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) {
    return {};
  }
  // readlink adds no terminating null, so the returned length sets the end of the string.
  std::string program(path.data(), static_cast<std::size_t>(length));
  std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

bool isFile(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file counts as a file.
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Absolute paths only: a module is never looked for relative to the working folder.
std::vector<std::string> candidates(const char* fileName) {
  std::vector<std::string> paths;
  std::string folder = programFolder();
  if (!folder.empty()) {
    paths.push_back(folder + "/" PLATFORM_MODULE_FOLDER "/" + fileName);
  }
#ifdef PLATFORM_BUILD_MODULE_FOLDER
  std::string_view built = PLATFORM_BUILD_MODULE_FOLDER;
  if (built.starts_with('/')) {
    paths.push_back(std::string(built) + "/" + fileName);
  }
#endif
  return paths;
}

} // namespace

void* LoadableModule::symbol(const char* fileName, const char* symbol, std::string& whyNot) {
  LoadedModules& modules = loadedModules();
  std::lock_guard lock(modules.mutex);
  auto found = modules.handles.find(fileName);
  void* handle = found == modules.handles.end() ? nullptr : found->second;
  if (!handle) {
    whyNot = std::string(fileName) + " not found";
    for (const std::string& path : candidates(fileName)) {
      if (!isFile(path)) {
        continue;
      }
      // RTLD_NOW makes an unresolved function fail here, where the next candidate can be tried,
      // instead of at its first call. RTLD_LOCAL keeps the module's names from resolving
      // references in modules loaded later.
      handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) {
        break;
      }
      const char* error = dlerror();
      // The last load error stands: if this candidate fails and the next does not exist, the
      // caller still learns why this one failed.
      whyNot = error ? error : path + " cannot be loaded";
    }
    if (!handle) {
      return nullptr;
    }
    modules.handles.emplace(fileName, handle);
  }
  dlerror();
  void* address = dlsym(handle, symbol);
  // A symbol whose address is null is reported as missing too.
  if (!address) {
    whyNot = std::string(fileName) + " has no " + symbol;
  }
  return address;
}

} // namespace platform
