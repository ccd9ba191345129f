#pragma once
// How the platform's CP932 paths with '\' separators meet the POSIX file system: conversion to
// UTF-8 with '/' separators, full paths in the platform's form, and the letter-case-blind match
// of a path's final part.

#include "platform/api/Types.h"

#include <string>
#include <string_view>

namespace platform {

class PathMapping {
public:
  // The path as UTF-8 with '/' separators; still relative when it was relative.
  static std::string toPosix(std::string_view cp932Path);

  // The full path in the platform's form (CP932, '\' separators, "." and ".." worked out) and the
  // offset of its final part, or npos when the path ends in a separator.
  struct FullPath {
    std::string path;
    size_t filePart;
  };
  static FullPath fullPath(std::string_view cp932Path);

  // The folder part ("." for none, "/" for the root) and the final part of a POSIX path.
  static std::string folderOf(const std::string& posixPath);
  static std::string finalPartOf(const std::string& posixPath);

  // posixPath itself when an entry of exactly that name exists or the folder cannot be read;
  // otherwise the path with its final part replaced by the first entry (in byte order) whose
  // name differs from it only in ASCII letter case, when there is one.
  static std::string matchFinalPart(const std::string& posixPath);

  // Whether name (UTF-8) matches pattern (UTF-8, with '*' and '?'), ignoring ASCII letter case.
  static bool matches(std::string_view pattern, std::string_view name);

  // The error for a missing entry: file not found when its folder exists, else path not found.
  static DWORD missingEntryError(const std::string& posixPath);
};

} // namespace platform
