#include "lang/IntMap.h"

#include <memory>

namespace tamsa {

IntMap::IntMap() {
  auto keys = std::make_unique<IntVector>();
  m_values = new Vector;
  m_keys = keys.release();
}

IntMap::~IntMap() {
  delete m_values;
  delete m_keys;
}

int IntMap::find(int key) const {
  for (int i = 0; i <= m_keys->lastIndex(); ++i) {
    if (m_keys->get(i) == key) {
      return i;
    }
  }
  return -1;
}

void IntMap::put(int key, void* value) {
  int index = find(key);
  if (index >= 0) {
    m_values->set(index, value);
    return;
  }
  index = m_keys->lastIndex() + 1;
  // The value first: should growing a table fail, the key is not left without its value.
  m_values->set(index, value);
  m_keys->set(index, key);
}

void* IntMap::get(int key) const {
  int index = find(key);
  return index >= 0 ? m_values->get(index) : nullptr;
}

} // namespace tamsa
