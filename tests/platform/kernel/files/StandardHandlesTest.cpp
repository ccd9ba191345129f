/*
 * Checks that the standard output and error handles are stable and distinct, and that text written
 * to them comes out as UTF-8. The conversion test points the real descriptor at a scratch file,
 * writes CP932 through the handle, and reads the file back once the descriptor is restored.
 */
#include "ScratchFolder.h"

#include "platform/api/Kernel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Points a standard descriptor at a file for the life of the object.
class Redirect {
public:
  // The duplicate keeps the old target open, because dup2 below closes whatever the descriptor
  // named.
  Redirect(int descriptor, const std::string& path) : m_descriptor(descriptor), m_saved(dup(descriptor)) {
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, descriptor);
    close(file);
  }
  ~Redirect() {
    dup2(m_saved, m_descriptor);
    close(m_saved);
  }

private:
  int m_descriptor;
  int m_saved;
};

void write(HANDLE handle, const std::string& bytes) {
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  EXPECT_EQ(written, bytes.size());
}

} // namespace

TEST(GetStdHandle, GivesTheSameHandleOnEveryCall) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  EXPECT_NE(output, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), output);
  EXPECT_NE(GetStdHandle(STD_ERROR_HANDLE), output);
  EXPECT_EQ(GetStdHandle(7), INVALID_HANDLE_VALUE);
}

TEST(WriteFile, StandardOutputAndErrorTurnCp932IntoUtf8) {
  ScratchFolder folder;
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    int descriptor = which == STD_OUTPUT_HANDLE ? 1 : 2;
    {
      Redirect redirect(descriptor, folder.path() + "/out.txt");
      HANDLE handle = GetStdHandle(which);
      // "Zarnokへの道" followed by a tab and "計", whose two bytes arrive in separate writes.
      write(handle, "Zarnok\x82\xd6\x82\xcc\x93\xb9\t\x8c");
      // 0x76 completes the character that 0x8c began, so the lead byte must survive between calls.
      // The count reported is of CP932 bytes taken, 3 here, not of UTF-8 bytes produced.
      write(handle, "\x76\r\n");
    }
    EXPECT_EQ(folder.read("out.txt"), "Zarnok\xe3\x81\xb8\xe3\x81\xae\xe9\x81\x93\t\xe8\xa8\x88\r\n");
  }
}
