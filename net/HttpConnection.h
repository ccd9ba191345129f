#pragma once
// One HTTP exchange over a connection: the stream pair, a LineReader over its input stream (seen
// through an HttpResponseStream, so the body ends at its Content-Length and one cut short of it
// raises HttpException) and a LineWriter over its output stream. The caller reads the response with
// getReader()->readLine, closes the input stream (which closes the socket) and then destroys the HttpConnection, which
// destroys the reader, the writer and then the stream pair.

#include "io/LineReader.h"
#include "net/HttpResponseStream.h"
#include "net/LineWriter.h"
#include "net/StreamPair.h"

namespace tamsa {

class HttpConnection : public StreamPair {
public:
  // Owns the connection once constructed; when construction fails the connection stays the caller's.
  explicit HttpConnection(Connection* connection);
  ~HttpConnection() override;

  LineReader* getReader() const { return m_reader; }
  // The response as the reader reads it, for its status line and header (readHead).
  HttpResponseStream* getResponse() const { return m_response; }
  LineWriter* getWriter() const { return m_writer; }

private:
  HttpResponseStream* m_response;
  LineReader* m_reader;
  LineWriter* m_writer;
};

} // namespace tamsa
