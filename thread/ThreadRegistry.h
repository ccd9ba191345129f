#pragma once
// The process-wide map from a native thread id to the Thread object of that thread, through which a
// thread finds its own Thread (Thread::currentThread). Its own monitor guards every access. It is
// made before the program entry runs and never destroyed, so threads still running while the
// process ends can look it up.
//
// An entry is emptied (its value set to null) when its Thread is destroyed and when that Thread's
// run has ended, so a lookup never hands out a destroyed Thread, nor the Thread of an ended thread
// to a later thread that the system gives the same id.

#include "lang/IntMap.h"

namespace tamsa {

extern IntMap& threadRegistry;

} // namespace tamsa
