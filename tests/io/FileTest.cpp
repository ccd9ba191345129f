/*
 * Runs File and FileInputStream against real files in a scratch folder, covering path lookup,
 * error codes, the shared handle and buffered reading. The ScratchFolder comes first in a test,
 * since the relative names used after it are resolved against that folder. File offers an input
 * and an output side over one handle, and FileInputStream puts a buffer in front of the input
 * side. Exceptions are thrown as pointers, so a handler puts the caught one into a unique_ptr to
 * free it.
 */
#include "io/BufferedInputStream.h"
#include "io/File.h"
#include "io/FileInputStream.h"
#include "io/LineReader.h"
#include "lang/IOException.h"
#include "platform/api/Kernel.h"
#include "tests/platform/kernel/files/ScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using tamsa::File;
using tamsa::FileInputStream;
using tamsa::IOException;
using tamsa::RawInputStream;
using tamsa::RawOutputStream;

namespace {

// Builds the string from the byte count, not from the terminating zero, so a wrong length in the
// resolved path shows up as a mismatch.
std::string pathOf(const char* name) {
  File file(name);
  return std::string(file.getPath()->getBytes(), file.getPath()->length());
}

// A File that counts its raw reads and their results.
class CountingFile : public File {
public:
  using File::File;
  // The stream's refills arrive here through the virtual call. The result is stored after the real
  // read returns, so the final 0 at the end of the file is recorded too, while a read that throws
  // leaves no entry.
  int read(char* buffer, int offset, int count) override {
    int n = File::read(buffer, offset, count);
    results.push_back(n);
    return n;
  }
  std::vector<int> results;
};

// Returns the system error code of a failed open, or 0 when the open succeeds; in that case the
// handle stays open. The message must be empty, because an error from the system is told by its
// code alone.
int errorOfOpening(File& file) {
  try {
    file.input()->open();
  } catch (IOException* caught) {
    std::unique_ptr<IOException> owned(caught);
    EXPECT_STREQ(owned->getMessage(), "");
    return owned->getCode();
  }
  return 0;
}

} // namespace

TEST(File, ResolvesTheFullPathAsTheFileSystemStoresIt) {
  ScratchFolder folder;
  folder.makeFolder("Conf");
  folder.write("Conf/QvSetting.txt", "x");
  folder.write("Conf/other.ini", "y");
  std::string here = folder.platformPath();
  struct Case {
    std::string name;
    std::string path;
  };
  // The last part of a name takes the spelling stored on disk, so qvsetting.TXT becomes
  // QvSetting.txt. A wildcard is replaced by the file it matches, as *.ini by other.ini, and a
  // last part that matches nothing stays as given. Forward slashes and dot parts are normalised as
  // well.
  const Case cases[] = {
      {"Conf/QvSetting.txt", here + "\\Conf\\QvSetting.txt"},
      {"Conf\\QvSetting.txt", here + "\\Conf\\QvSetting.txt"},
      {"Conf\\qvsetting.TXT", here + "\\Conf\\QvSetting.txt"},
      {"./Conf/../Conf/QVSETTING.txt", here + "\\Conf\\QvSetting.txt"},
      {here + "\\Conf\\qvsetting.txt", here + "\\Conf\\QvSetting.txt"},
      {"Conf\\*.ini", here + "\\Conf\\other.ini"},
      {"Conf\\Q?SETTING.*", here + "\\Conf\\QvSetting.txt"},
      {"Conf\\missing.txt", here + "\\Conf\\missing.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathOf(c.name.c_str()), c.path) << c.name;
  }
  // The folder part keeps the letter case it was given, even where that finds nothing.
  EXPECT_EQ(pathOf("conf\\qvsetting.txt"), here + "\\conf\\qvsetting.txt");
}

TEST(File, OpeningAMissingFileRaisesFileNotFound) {
  ScratchFolder folder;
  File missing("qvsetting.txt");
  EXPECT_EQ(errorOfOpening(missing), static_cast<int>(ERROR_FILE_NOT_FOUND));
  File nowhere("nowhere\\qvsetting.txt");
  // A missing folder gives a different code from a missing file inside an existing folder, so
  // callers can tell the two apart.
  EXPECT_EQ(errorOfOpening(nowhere), static_cast<int>(ERROR_PATH_NOT_FOUND));
  // No handle is held after the failure: closing does nothing.
  missing.input()->close();
}

TEST(File, OutputSideReplacesTheFileAndEitherCloseEndsTheHandle) {
  ScratchFolder folder;
  folder.write("out.txt", "older and longer content");
  File file("OUT.txt");
  RawOutputStream* output = file.output();
  output->open();
  // Takes 3 bytes from offset 2 of "abcdef", which is "cde". The old content was longer, so
  // reading back exactly these three bytes shows that opening for output truncated the file.
  EXPECT_EQ(output->write("abcdef", 2, 3), 3);
  // The input side ends the handle that the output side opened. The second close finds nothing to
  // end and must do no harm.
  file.input()->close();
  file.output()->close();
  EXPECT_EQ(folder.read("out.txt"), "cde");

  RawInputStream* input = file.input();
  input->open();
  char buffer[8];
  // The offset applies to the buffer, not to the file: bytes land from buffer[1] on, which leaves
  // room for 7. Only 3 exist, so the read comes back short, and the next one returns 0 for the end
  // of the file.
  EXPECT_EQ(input->read(buffer, 1, 8 - 1), 3);
  EXPECT_EQ(std::string(buffer + 1, 3), "cde");
  EXPECT_EQ(input->read(buffer, 0, 8), 0);
  input->close();
  input->close();
  EXPECT_EQ(file.getMaxBufferSize(), 32768);
  EXPECT_EQ(file.getMinBufferSize(), 1);
}

TEST(File, ReadWithoutAnOpenHandleRaises) {
  ScratchFolder folder;
  folder.write("a.txt", "a");
  // Constructing a File only resolves its name. Without an open there is no handle, even though
  // the file exists.
  File file("a.txt");
  char buffer[4];
  try {
    file.read(buffer, 0, 4);
    ADD_FAILURE() << "read without a handle";
  } catch (IOException* caught) {
    std::unique_ptr<IOException> owned(caught);
    EXPECT_EQ(owned->getCode(), static_cast<int>(ERROR_INVALID_HANDLE));
  }
}

TEST(FileInputStream, ReadsA10000ByteFileInRawReadsOf4096) {
  ScratchFolder folder;
  std::string content;
  for (int i = 0; i < 10000; ++i) {
    // 7 is odd, so i * 7 runs through all 256 byte values. At i = 73 it gives 511, which is byte
    // 0xFF; the stream has to return that as 255, or the loop below would take it for the -1 that
    // marks the end.
    content.push_back(static_cast<char>(i * 7));
  }
  folder.write("big.bin", content);
  auto* file = new CountingFile("big.bin");
  FileInputStream stream(file);
  EXPECT_EQ(stream.getBufferSize(), 4096);
  std::string read;
  for (int c = stream.read(); c != -1; c = stream.read()) {
    read.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(read, content);
  // 4096 + 4096 + 1808 = 10000, and one more raw read returning 0 is what tells the stream that
  // the file has ended.
  EXPECT_EQ(file->results, (std::vector<int>{4096, 4096, 1808, 0}));
  stream.close();
}

TEST(FileInputStream, FeedsTheLineReader) {
  ScratchFolder folder;
  // The last line has no line end and must still be returned. The name opened below differs from
  // this one in letter case.
  folder.write("qvsetting.txt", "proxy\tcache.example\r\nproxyport\t8080\r\nmode\tftp");
  FileInputStream stream("QVSETTING.TXT");
  tamsa::LineReader reader(&stream);
  std::vector<std::string> lines;
  // readLine hands over a new buffer that the caller owns; null marks the end of the input and
  // stops the loop.
  while (std::unique_ptr<tamsa::StringBuffer> line{reader.readLine(134217727)}) {
    lines.push_back(std::string(line->getBytes(), line->length()));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"proxy\tcache.example", "proxyport\t8080", "mode\tftp"}));
  stream.close();
}

TEST(FileInputStream, AMissingFileRaisesFromTheConstructorAndLeavesNothing) {
  ScratchFolder folder;
  try {
    // The constructor itself opens the file, so the exception leaves before there is a stream to
    // close.
    FileInputStream stream("qvsetting.txt");
    ADD_FAILURE() << "opened a file that is not there";
  } catch (IOException* caught) {
    std::unique_ptr<IOException> owned(caught);
    EXPECT_EQ(owned->getCode(), static_cast<int>(ERROR_FILE_NOT_FOUND));
  }
}

TEST(FileInputStream, DeletedThroughItsInterfaceAfterClose) {
  ScratchFolder folder;
  folder.write("a.txt", "abc");
  tamsa::InputStream* stream = new FileInputStream("a.txt");
  EXPECT_EQ(stream->read(), 'a');
  stream->close();
  // "bc" was still unread at the close, so -1 shows that a closed stream no longer serves the
  // bytes it had buffered.
  EXPECT_EQ(stream->read(), -1);
  // Deleting through the interface pointer relies on a virtual destructor in InputStream.
  delete stream;
}
