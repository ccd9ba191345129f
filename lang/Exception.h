#pragma once
// The root of the library's exceptions. Failures are thrown as pointers to new heap objects and
// never copied; the handler that ends the propagation owns the object and deletes it
// (straight into a std::unique_ptr). message is a static literal, never owned: "" for an error
// read from the system, null for ApiException. code is -1 when a message of its own is given,
// otherwise the system's error number read in the constructor, right after the failing call.
// Callers tell outcomes apart by class and code, never by message.

#include "lang/Object.h"

namespace tamsa {

class Exception : public Object {
public:
  explicit Exception(const char* message) : Exception(message, -1) {}

  const char* getMessage() const { return m_message; }
  int getCode() const { return m_code; }

protected:
  Exception(const char* message, int code) : m_message(message), m_code(code) {}

private:
  const char* m_message;
  int m_code;
};

} // namespace tamsa
