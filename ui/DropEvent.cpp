/*
 * Starts with no file array and leaves counting and freeing to StringArray, which therefore has to
 * accept null.
 */
#include "ui/DropEvent.h"

#include "ui/StringArray.h"

namespace tamsa {

DropEvent::DropEvent() : x(0), y(0), files(nullptr) {}

DropEvent::~DropEvent() { StringArray::release(files); }

void DropEvent::setFiles(String** newFiles) {
  StringArray::release(files);
  files = newFiles;
}

int DropEvent::getFileCount() const { return StringArray::length(files); }

} // namespace tamsa
