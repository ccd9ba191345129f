#pragma once
// The root of every interface of the library. It has no monitor; a class implements interfaces
// by deriving from Object first and the interfaces after it, and the object may be deleted
// through a pointer to any of them.

namespace tamsa {

class Interface {
public:
  virtual ~Interface() = default;
};

} // namespace tamsa
