#include "net/HttpConnection.h"

namespace tamsa {

HttpConnection::HttpConnection(Connection* connection)
    : StreamPair(connection), m_response(nullptr), m_reader(nullptr), m_writer(nullptr) {
  try {
    m_response = new HttpResponseStream(m_input);
    m_reader = new LineReader(m_response);
    m_writer = new LineWriter(m_output);
  } catch (...) {
    delete m_reader;
    delete m_response;
    m_connection = nullptr; // the pair's destructor runs now; the connection stays the caller's
    throw;
  }
}

HttpConnection::~HttpConnection() {
  delete m_reader;
  delete m_response;
  delete m_writer;
}

} // namespace tamsa
