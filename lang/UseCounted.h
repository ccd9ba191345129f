#pragma once
// The base of String and StringBuffer that holds the use count: a Counter made with count 1 and
// deleted with the object. No operation raises the count, so release deletes the object.

#include "lang/Counter.h"

namespace tamsa {

class UseCounted : public Object {
public:
  UseCounted();
  UseCounted(const UseCounted& other);
  UseCounted& operator=(const UseCounted&) = delete;
  ~UseCounted() override;

  // Lowers the use count and deletes the object once it reaches 0; the object must not be used
  // afterwards.
  void release();

private:
  Counter* m_useCount;
};

} // namespace tamsa
