#pragma once
// The record through which a component reports dropped files to processDropEvent. It owns the
// file names of the latest drop, replaced on every drop.

#include "lang/Object.h"

namespace tamsa {

class String;

class DropEvent : public Object {
public:
  DropEvent();
  DropEvent(const DropEvent&) = delete;
  DropEvent& operator=(const DropEvent&) = delete;
  ~DropEvent() override;

  // Takes the array (a block from Allocator, one String pointer per element) and releases the
  // previous one.
  void setFiles(String** files);
  String** getFiles() const { return files; }
  int getFileCount() const;

  int x;
  int y;
  String** files;
};

} // namespace tamsa
