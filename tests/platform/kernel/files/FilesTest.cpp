/*
 * Checks the platform's Windows-style file calls, from working out paths through opening, reading
 * and writing to searching folders, against a real POSIX file system. Tests that touch the disk
 * first make a ScratchFolder, where relative names resolve, and fill it through the folder object,
 * so that what the calls see or leave behind is checked from outside them too. Several tests need
 * a file system that tells letter case apart, since they keep names side by side that differ only
 * in case. The last error is read straight after the call under test, before another call can
 * change it.
 */
#include "ScratchFolder.h"

#include "platform/api/Kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fails with INVALID_HANDLE_VALUE and leaves the last error for the caller to read; on success the
// caller must close the handle.
HANDLE openForReading(const char* name) {
  return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads from the current position and leaves the file open. A failed read ends the loop just as
// the end of the file does, so the result is then what was read so far.
std::string readAll(HANDLE file) {
  std::string content;
  // Deliberately small, so that longer contents take several reads: the 10 bytes of
  // "mode\tftp\r\n" come as 7, 3 and then 0, which ends the loop.
  char buffer[7];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    content.append(buffer, read);
  }
  return content;
}

std::string fullPathOf(const char* name, std::string* filePart = nullptr) {
  char buffer[MAX_PATH];
  // The call points this into buffer, at the last part of the path, so it must be copied before
  // the function returns. It stays null when the path ends in a backslash.
  char* part = nullptr;
  DWORD length = GetFullPathNameA(name, MAX_PATH, buffer, &part);
  EXPECT_GT(length, 0u) << name;
  // On success the length leaves out the terminating zero, so it is below the buffer's size; a
  // result at or above it would mean that the path did not fit.
  EXPECT_LT(length, MAX_PATH) << name;
  if (filePart != nullptr) {
    *filePart = part == nullptr ? "<none>" : part;
  }
  return std::string(buffer, length);
}

} // namespace

TEST(GetFullPathNameA, WorksOutFullPathsWithoutLookingAtTheDisk) {
  ScratchFolder folder;
  std::string here = folder.platformPath();
  struct Case {
    const char* name;
    std::string full;
    const char* filePart;
  };
  // None of these folders is created: the work is on the text alone. In the fourth case "." and
  // the doubled backslash vanish and "x\.." cancels out, leaving sub\file.txt. ".." cannot climb
  // above the root, rooted names gain no drive letter, and a trailing backslash is kept but means
  // that there is no file part.
  const Case cases[] = {
      {"qvsetting.txt", here + "\\qvsetting.txt", "qvsetting.txt"},
      {"sub/file.txt", here + "\\sub\\file.txt", "file.txt"},
      {"sub\\file.txt", here + "\\sub\\file.txt", "file.txt"},
      {".\\sub\\\\.\\x\\..\\file.txt", here + "\\sub\\file.txt", "file.txt"},
      {"\\etc\\hosts", "\\etc\\hosts", "hosts"},
      {"/etc//hosts", "\\etc\\hosts", "hosts"},
      {"\\..\\..\\etc", "\\etc", "etc"},
      {"sub\\", here + "\\sub\\", "<none>"},
      {"\\", "\\", "<none>"},
  };
  for (const Case& c : cases) {
    std::string filePart;
    EXPECT_EQ(fullPathOf(c.name, &filePart), c.full) << c.name;
    EXPECT_EQ(filePart, c.filePart) << c.name;
  }
}

TEST(GetFullPathNameA, ReportsTheSizeNeededWhenTheBufferIsShort) {
  char small[4] = "abc";
  DWORD needed = GetFullPathNameA("\\etc\\hosts", sizeof small, small, nullptr);
  // The path has 10 characters, and the size needed counts the terminating zero as well: 11. The
  // short buffer is left as it was.
  EXPECT_EQ(needed, 11u);
  EXPECT_STREQ(small, "abc");
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetFullPathNameA("", MAX_PATH, small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CreateFileA, MatchesTheFinalPartWithoutRegardToLetterCase) {
  ScratchFolder folder;
  folder.makeFolder("sub");
  folder.write("sub/qvsetting.txt", "mode\tftp\r\n");
  // The file is stored as qvsetting.txt; the folder part is written as stored in all three names,
  // and only the last part varies.
  for (const char* name : {"sub\\qvsetting.txt", "sub\\QVSETTING.TXT", "sub/QvSetting.Txt"}) {
    HANDLE file = openForReading(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(readAll(file), "mode\tftp\r\n") << name;
    EXPECT_TRUE(CloseHandle(file));
  }
  // Folder parts are matched as written.
  EXPECT_EQ(openForReading("SUB\\qvsetting.txt"), INVALID_HANDLE_VALUE);
  // The error is about the path, not the file, because the search already failed at a folder.
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(CreateFileA, PrefersTheExactNameOverItsCaseVariants) {
  ScratchFolder folder;
  folder.write("Name.txt", "mixed");
  folder.write("name.txt", "lower");
  folder.write("NAME.TXT", "upper");
  HANDLE exact = openForReading("name.txt");
  EXPECT_EQ(readAll(exact), "lower");
  CloseHandle(exact);
  // No file has this exact spelling, so the first variant in byte order is taken. Capitals sort
  // before small letters, which gives NAME.TXT, Name.txt, name.txt, and so "upper".
  HANDLE variant = openForReading("nAME.txt");
  EXPECT_EQ(readAll(variant), "upper");
  CloseHandle(variant);
}

TEST(CreateFileA, ReportsThePlatformsErrorNumbers) {
  ScratchFolder folder;
  folder.makeFolder("sub");
  folder.write("present.txt", "x");
  struct Case {
    const char* name;
    DWORD creation;
    DWORD error;
  };
  // A missing last part is a file not found; a missing folder, or a file used as a folder, is a
  // path not found, and CREATE_ALWAYS makes no folders. The value 99 is no creation mode, and
  // wildcards are refused for new names as for existing ones.
  const Case cases[] = {
      {"missing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"nowhere\\missing.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"present.txt\\inner.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"nowhere\\new.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"sub", OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"present.txt", CREATE_NEW, ERROR_FILE_EXISTS},
      {"", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"present.txt", 99, ERROR_INVALID_PARAMETER},
      {"pres*.txt", OPEN_EXISTING, ERROR_INVALID_NAME},
      {"new?.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    // Reset for each case, so that an error left by the case before cannot pass for this one's.
    SetLastError(ERROR_SUCCESS);
    HANDLE file =
        CreateFileA(c.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

TEST(CreateFileA, OnlyFilesOpenNotPipesOrDevices) {
  // A pipe without a writer would block the open for ever, and /dev/zero never ends: neither is
  // a file. Both are refused at once, as a folder is; a file still opens and reads.
  ScratchFolder folder;
  ASSERT_EQ(mkfifo((folder.path() + "/pipe").c_str(), 0644), 0);
  // The entry itself is a link, so the refusal has to depend on what the link leads to.
  ASSERT_EQ(symlink("/dev/zero", (folder.path() + "/zero").c_str()), 0);
  folder.write("file.txt", "text");
  for (const char* name : {"pipe", "zero"}) {
    SetLastError(ERROR_SUCCESS);
    HANDLE file = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << name;
  }
  HANDLE file = CreateFileA("file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(readAll(file), "text");
  CloseHandle(file);
}

TEST(CreateFileA, CreateAlwaysReplacesAnExistingFileWithAnEmptyOne) {
  ScratchFolder folder;
  folder.write("out.txt", "old content");
  // The name differs from the stored one in case only, so the existing file is emptied and keeps
  // its own spelling; the last check shows that no second file appeared.
  HANDLE file = CreateFileA("OUT.TXT", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Set although the call succeeded: it tells the caller that a file was replaced. It must be read
  // before the next call.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "new", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(folder.read("out.txt"), "new");
  EXPECT_FALSE(folder.exists("OUT.TXT"));
}

TEST(ReadFile, ReadsToTheEndAndRefusesWhatItCannotDo) {
  ScratchFolder folder;
  // The length is given because the data starts with a zero byte, where a plain literal would end.
  // Zero and high bytes must come back unchanged.
  folder.write("data.bin", std::string("\0\xff\x82\xa0", 4));
  HANDLE file = openForReading("data.bin");
  char buffer[16];
  DWORD read = 99;
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), std::string("\0\xff\x82\xa0", 4));
  // At the end of the file a read succeeds with 0 bytes; readAll relies on this to stop.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u);
  // Starts as 7 to show that a refused write sets the count to 0 and does not leave it alone.
  DWORD written = 7;
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(CloseHandle(file));

  // The handle's value is unchanged but no longer names an open file, so both reading and a second
  // close are refused.
  EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ReadFile and WriteFile refuse the same arguments, and report no bytes done.
TEST(ReadFile, AndWriteFileRefuseBadArgumentsAlike) {
  ScratchFolder folder;
  HANDLE file =
      CreateFileA("both.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Opened while the first file is still open, so the two handles differ; nothing is opened after
  // the close, so the old value stays invalid for the cases below.
  HANDLE closed = CreateFileA("closed.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  char buffer[4] = {};
  // OVERLAPPED is only declared: any non-null pointer asks for overlapped transfer, which is refused.
  alignas(8) unsigned char overlappedArea[32] = {};
  auto overlapped = reinterpret_cast<LPOVERLAPPED>(overlappedArea);
  struct Case {
    HANDLE file;
    char* buffer;
    LPOVERLAPPED overlapped;
    DWORD error;
  };
  // Each case has a single bad argument, so the error can be traced to it: a closed handle, a null
  // buffer, an overlapped request.
  const Case cases[] = {
      {closed, buffer, nullptr, ERROR_INVALID_HANDLE},
      {file, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {file, buffer, overlapped, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.error);
    DWORD done = 7;
    EXPECT_FALSE(ReadFile(c.file, c.buffer, sizeof buffer, &done, c.overlapped));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(done, 0u);
    done = 7;
    EXPECT_FALSE(WriteFile(c.file, c.buffer, sizeof buffer, &done, c.overlapped));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(done, 0u);
  }
  // Shows that the refused writes left nothing in the file.
  EXPECT_EQ(folder.read("both.bin"), "");
  EXPECT_TRUE(CloseHandle(file));
}

TEST(CreateFileA, TakesCp932NamesAndStoresThemAsUtf8) {
  ScratchFolder folder;
  // "表" is 0x95 0x5C in CP932: its second byte is a backslash, which must not split the name.
  const char cp932Name[] = "\x95\x5c.txt";
  // Were the name split at its second byte, this would look for a folder named by the lone byte
  // 0x95 and fail.
  HANDLE file = CreateFileA(cp932Name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(folder.exists("\xe8\xa1\xa8.txt"));

  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("*.txt", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // The search turns the stored UTF-8 name back into CP932, so a caller can pass the result on to
  // CreateFileA.
  EXPECT_STREQ(found.cFileName, cp932Name);
  FindClose(search);
  std::string filePart;
  EXPECT_EQ(fullPathOf(cp932Name, &filePart), folder.platformPath() + "\\" + cp932Name);
  EXPECT_EQ(filePart, cp932Name);
}

TEST(FindFirstFileA, VisitsMatchesInNameOrder) {
  ScratchFolder folder;
  folder.write("b.txt", "bb");
  folder.write("A.TXT", "a");
  folder.write("c.log", "c");
  folder.makeFolder("d.txt");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("*.txt", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // The first match comes with the opening call, so it is taken before the loop; the loop adds the
  // rest.
  std::vector<std::string> names{found.cFileName};
  EXPECT_EQ(found.nFileSizeLow, 1u);
  EXPECT_EQ(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  while (FindNextFileA(search, &found)) {
    names.push_back(found.cFileName);
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "b.txt", "d.txt"}));
  // The call that ended the loop left the last match in place: d.txt, a folder, which a pattern
  // matches just as it does a file.
  EXPECT_NE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_TRUE(FindClose(search));
  EXPECT_FALSE(FindClose(search));

  struct Case {
    const char* pattern;
    const char* first;
  };
  // Patterns ignore case in both directions. "." and ".." would sort before "A.TXT", so "*"
  // starting with A.TXT shows that they are not listed ahead of it.
  for (Case c : {Case{"?.TXT", "A.TXT"}, Case{"*", "A.TXT"}, Case{"*.*", "A.TXT"}, Case{"c*", "c.log"},
                 Case{"*og", "c.log"}, Case{"B.TXT", "b.txt"}}) {
    search = FindFirstFileA(c.pattern, &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.pattern;
    EXPECT_STREQ(found.cFileName, c.first) << c.pattern;
    FindClose(search);
  }
}

// A name that exists as written is found first, and its case variants after it, in name order;
// one that does not is found by its variants alone.
TEST(FindFirstFileA, ANameAsWrittenComesBeforeItsCaseVariants) {
  ScratchFolder folder;
  folder.write("b.TXT", "b");
  folder.write("B.txt", "bb");
  folder.write("b.txt", "bbb");
  folder.write("c.txt", "c");
  struct Case {
    const char* pattern;
    std::vector<std::string> found;
  };
  // "b.txt" exists and leads, followed by the others in byte order. "B.TXT" exists in no such
  // spelling, so byte order alone decides: B.txt, then b.TXT before b.txt, since "T" sorts before
  // "t".
  for (const Case& c : {Case{"b.txt", {"b.txt", "B.txt", "b.TXT"}}, Case{"B.txt", {"B.txt", "b.TXT", "b.txt"}},
                        Case{"B.TXT", {"B.txt", "b.TXT", "b.txt"}}, Case{"c.txt", {"c.txt"}}}) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(c.pattern, &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.pattern;
    std::vector<std::string> names{found.cFileName};
    while (FindNextFileA(search, &found)) {
      names.push_back(found.cFileName);
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES) << c.pattern;
    EXPECT_EQ(names, c.found) << c.pattern;
    FindClose(search);
  }
  WIN32_FIND_DATAA found;
  // Both name folders that exist, yet neither is found as a search result.
  for (const char* pattern : {".", ".."}) {
    EXPECT_EQ(FindFirstFileA(pattern, &found), INVALID_HANDLE_VALUE) << pattern;
  }
}

TEST(FindFirstFileA, ReportsWhatItCannotFind) {
  ScratchFolder folder;
  folder.write("a.txt", "a");
  WIN32_FIND_DATAA found;
  struct Case {
    const char* pattern;
    DWORD error;
  };
  // "a.txtx" shows that the whole name must match, not just its beginning. A pattern that matches
  // nothing is a file not found; a folder part that is missing, or is really a file, is a path not
  // found.
  for (Case c : {Case{"*.doc", ERROR_FILE_NOT_FOUND}, Case{"a.txtx", ERROR_FILE_NOT_FOUND},
                 Case{"nowhere\\*", ERROR_PATH_NOT_FOUND}, Case{"a.txt\\*", ERROR_PATH_NOT_FOUND}}) {
    EXPECT_EQ(FindFirstFileA(c.pattern, &found), INVALID_HANDLE_VALUE) << c.pattern;
    EXPECT_EQ(GetLastError(), c.error) << c.pattern;
  }
}
