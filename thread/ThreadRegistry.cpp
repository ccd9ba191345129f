#include "thread/ThreadRegistry.h"

namespace tamsa {

// Never deleted: threads may still look it up while static objects are destroyed at exit.
IntMap& threadRegistry = *new IntMap;

} // namespace tamsa
