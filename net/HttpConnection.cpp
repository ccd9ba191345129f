#include "net/HttpConnection.h"

namespace tamsa {

HttpConnection::HttpConnection(Connection* connection) : StreamPair(connection), m_reader(nullptr), m_writer(nullptr) {
  try {
    m_reader = new LineReader(m_input);
    m_writer = new LineWriter(m_output);
  } catch (...) {
    delete m_reader;
    m_connection = nullptr; // the pair's destructor runs now; the connection stays the caller's
    throw;
  }
}

HttpConnection::~HttpConnection() {
  delete m_reader;
  delete m_writer;
}

} // namespace tamsa
