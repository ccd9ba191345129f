/*
 * Takes both streams from a connection and then owns all three.
 */
#include "net/StreamPair.h"

#include <memory>

namespace tamsa {

StreamPair::StreamPair(Connection* connection) : m_input(nullptr), m_output(nullptr), m_connection(connection) {
  // A local owner frees the input stream if getOutputStream throws, as ~StreamPair would not run.
  std::unique_ptr<InputStream> input(connection->getInputStream());
  m_output = connection->getOutputStream();
  m_input = input.release();
}

StreamPair::~StreamPair() {
  delete m_input;
  delete m_output;
  delete m_connection;
}

} // namespace tamsa
