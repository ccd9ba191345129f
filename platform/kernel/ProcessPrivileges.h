#pragma once
// The process's capabilities, given up for good: called once from the program's start-up, on the
// main thread before any other thread exists (capabilities belong to each thread, and threads
// made later inherit the caller's).

namespace platform {

class ProcessPrivileges {
public:
  // Empties the effective, permitted, inheritable and ambient sets and sets no_new_privs, so that
  // no program this one starts gains privileges from its file either (the clipboard keeper runs
  // this program's file again). The user and group ids stay as they are. False when the sets
  // could not be emptied.
  static bool dropAll();
};

} // namespace platform
