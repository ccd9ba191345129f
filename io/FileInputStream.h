#pragma once
// The buffered input stream of a file: it owns its File, whose input side it opens at once with a
// 4096-byte buffer. A name that cannot be opened raises the IOException from the constructor, and
// nothing made remains. close closes the file; the destructor deletes the File, then the buffer.

#include "io/BufferedInputStream.h"
#include "io/File.h"

#include <memory>

namespace tamsa {

class FileInputStream : public BufferedInputStream {
public:
  explicit FileInputStream(const char* name);
  // Reads the given file, which the stream then owns (opened here, like a File made from a name).
  explicit FileInputStream(File* file);
  ~FileInputStream() override;

  File* getFile() const { return m_file.get(); }

  static constexpr int BUFFER_SIZE = 4096;

private:
  FileInputStream(std::unique_ptr<File> file, int bufferSize);

  std::unique_ptr<File> m_file;
};

} // namespace tamsa
