// The tests' own entry: the display's clipboard keeper starts the running executable afresh in its
// hidden mode, which here is this test binary, so it answers that mode as the program does.

#include "platform/display/x11/X11ClipboardKeeper.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], platform::X11ClipboardKeeper::mode) == 0) {
    return platform::X11ClipboardKeeper::run(argc, argv);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
