#pragma once
// A connection together with the two streams it handed out, all owned. Destroying the pair
// destroys the input stream, the output stream and then the connection; it closes nothing.

#include "io/InputStream.h"
#include "lang/Object.h"
#include "net/Connection.h"
#include "net/OutputStream.h"

namespace tamsa {

class StreamPair : public Object {
public:
  // Asks the connection for its input stream and then its output stream. When that fails, what
  // was made is destroyed, the exception passes on and the connection stays the caller's.
  explicit StreamPair(Connection* connection);
  StreamPair(const StreamPair&) = delete;
  StreamPair& operator=(const StreamPair&) = delete;
  ~StreamPair() override;

  InputStream* getInputStream() const { return m_input; }
  OutputStream* getOutputStream() const { return m_output; }
  Connection* getConnection() const { return m_connection; }

protected:
  InputStream* m_input;
  OutputStream* m_output;
  Connection* m_connection;
};

} // namespace tamsa
