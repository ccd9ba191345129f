#include "io/FileInputStream.h"

namespace tamsa {

FileInputStream::FileInputStream(const char* name) : FileInputStream(std::make_unique<File>(name), BUFFER_SIZE) {}

FileInputStream::FileInputStream(File* file) : FileInputStream(std::unique_ptr<File>(file), BUFFER_SIZE) {}

// The File is handed over only once the base has opened it: should the open fail, the
// parameter still owns the File and deletes it as the exception leaves.
FileInputStream::FileInputStream(std::unique_ptr<File> file, int bufferSize)
    : BufferedInputStream(file->input(), bufferSize), m_file(std::move(file)) {}

FileInputStream::~FileInputStream() { m_file.reset(); }

} // namespace tamsa
