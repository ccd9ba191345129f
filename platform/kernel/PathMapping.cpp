/*
 * Turns CP932 paths written with backslashes into UTF-8 POSIX paths and back, and finds names
 * without regard to ASCII case. toPosix does the first conversion, and fullPath calls it itself;
 * folderOf, finalPartOf, matchFinalPart and missingEntryError work on paths already in POSIX form.
 * The last two split the path with folderOf and then ask the file system about that folder. No
 * state is kept between calls, so an answer about the file system holds only for the moment it was
 * given.
 */
#include "platform/kernel/PathMapping.h"

#include "platform/api/Kernel.h"
#include "platform/kernel/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Folds A to Z only; other letters, full-width ones included, must match exactly.
char32_t foldCase(char32_t c) { return (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c; }

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      return "/";
    }
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

} // namespace

std::string PathMapping::toPosix(std::string_view cp932Path) {
  // Converting first keeps a trail byte of 0x5C (the second byte of many kanji) out of the
  // separator swap; UTF-8 never carries '\' inside a character.
  std::string path = CodePage::toUtf8(cp932Path);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

PathMapping::FullPath PathMapping::fullPath(std::string_view cp932Path) {
  std::string posix = toPosix(cp932Path);
  if (posix.empty() || posix[0] != '/') {
    posix = currentDirectory() + "/" + posix;
  }
  bool endsInSeparator = posix.back() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= posix.size()) {
    size_t end = posix.find('/', start);
    if (end == std::string::npos) {
      end = posix.size();
    }
    std::string part = posix.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root is dropped, so the path cannot climb above it.
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  FullPath result{"", std::string::npos};
  for (size_t i = 0; i < parts.size(); ++i) {
    result.path.push_back('\\');
    if (i + 1 == parts.size() && !endsInSeparator) {
      result.filePart = result.path.size();
    }
    std::string part = CodePage::fromUtf8(parts[i]);
    result.path += part;
  }
  if (parts.empty() || endsInSeparator) {
    result.path.push_back('\\');
  }
  return result;
}

std::string PathMapping::folderOf(const std::string& posixPath) {
  size_t separator = posixPath.rfind('/');
  if (separator == std::string::npos) {
    return ".";
  }
  if (separator == 0) {
    return "/";
  }
  return posixPath.substr(0, separator);
}

std::string PathMapping::finalPartOf(const std::string& posixPath) {
  size_t separator = posixPath.rfind('/');
  return separator == std::string::npos ? posixPath : posixPath.substr(separator + 1);
}

// Only the final part is matched without regard to case; the folder must be spelled as stored.
// When nothing matches, the path comes back unchanged.
std::string PathMapping::matchFinalPart(const std::string& posixPath) {
  struct stat status;
  std::string finalPart = finalPartOf(posixPath);
  // lstat lets a symbolic link whose target is missing count as existing.
  if (finalPart.empty() || finalPart == "." || finalPart == ".." || lstat(posixPath.c_str(), &status) == 0) {
    return posixPath;
  }
  std::string folder = folderOf(posixPath);
  std::unique_ptr<DIR, DirectoryCloser> directory(opendir(folder.c_str()));
  if (!directory) {
    return posixPath;
  }
  std::u32string wanted = CodePage::utf8ToUtf32(finalPart);
  std::transform(wanted.begin(), wanted.end(), wanted.begin(), foldCase);
  std::string best;
  while (dirent* entry = readdir(directory.get())) {
    std::string name = entry->d_name;
    std::u32string candidate = CodePage::utf8ToUtf32(name);
    std::transform(candidate.begin(), candidate.end(), candidate.begin(), foldCase);
    // Among several case variants the first in byte order wins, whatever order readdir gives.
    if (candidate == wanted && (best.empty() || name < best)) {
      best = name;
    }
  }
  if (best.empty()) {
    return posixPath;
  }
  size_t separator = posixPath.rfind('/');
  return separator == std::string::npos ? best : posixPath.substr(0, separator + 1) + best;
}

bool PathMapping::matches(std::string_view pattern, std::string_view name) {
  std::u32string p = CodePage::utf8ToUtf32(pattern);
  std::u32string n = CodePage::utf8ToUtf32(name);
  // "*.*" also has to match names without a dot.
  if (p == U"*.*") {
    p.resize(1);
  }
  // Greedy match with one backtrack point: the last '*' seen.
  size_t pi = 0;
  size_t ni = 0;
  size_t starAt = std::u32string::npos;
  size_t resumeAt = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == U'?' || foldCase(p[pi]) == foldCase(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == U'*') {
      starAt = pi++;
      resumeAt = ni;
    } else if (starAt != std::u32string::npos) {
      // The last '*' takes one more character and matching restarts after it: for "*ab" and "aab",
      // the mismatch at the second 'a' resumes there and succeeds.
      pi = starAt + 1;
      ni = ++resumeAt;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') {
    ++pi;
  }
  return pi == p.size();
}

DWORD PathMapping::missingEntryError(const std::string& posixPath) {
  struct stat status;
  std::string folder = folderOf(posixPath);
  // stat follows links, so a link to a folder counts as a folder.
  if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_PATH_NOT_FOUND;
}

} // namespace platform
