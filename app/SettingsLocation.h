#pragma once
// Where the settings file is looked for when the command line names none: qvsetting.txt in the
// working directory, else the user's $XDG_CONFIG_HOME/zarnok-mirrors/qvsetting.txt (by default
// ~/.config/...), else the machine's /etc/zarnok-mirrors/qvsetting.txt. The first that exists is
// the settings file, whatever it holds: a file there that cannot be read leaves the defaults, as
// the working directory's always has. The paths are in the platform's form (CP932, '\').

#include <string>
#include <vector>

namespace zarnok {

class SettingsLocation {
public:
  // The places in the order they are tried; a folder that cannot be told (no home) is left out.
  static std::vector<std::string> candidates();
  // The first candidate that exists; empty when none does.
  static std::string find();
  // A path as a user writes it, with '/' separators (CP932 still).
  static std::string shown(const std::string& path);
};

} // namespace zarnok
