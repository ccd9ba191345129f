#pragma once
// A file named by a path, with raw unbuffered access through both RawStream sides over one
// handle. The constructor resolves the full path (slashes taken as backslashes, the final part in
// the letter case stored on disk) and opens nothing; opening the input side opens for reading,
// the output side creates or empties the file for writing. Either close closes the one handle.
// Used by the thread that made it. Failing calls raise IOException with the system error number.

#include "io/RawStream.h"
#include "lang/Object.h"
#include "lang/String.h"
#include "platform/api/Types.h"

namespace tamsa {

class File : public Object, public RawStream {
public:
  explicit File(const char* name);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes a handle that is still held, then releases the path.
  ~File() override;

  // The resolved full path.
  const String* getPath() const { return m_path; }

  int getMaxBufferSize() override { return 32768; }
  int getMinBufferSize() override { return 1; }
  int read(char* buffer, int offset, int count) override;
  int write(const char* buffer, int offset, int count) override;

protected:
  void openInput() override;
  void openOutput() override;
  void closeInput() override { closeHandle(); }
  void closeOutput() override { closeHandle(); }

private:
  void closeHandle();

  String* m_path;
  HANDLE m_handle;
};

} // namespace tamsa
