// Read by ThreadSanitizer at start-up; unused in other builds.
//
// When a connection dies and the program's exit handler returns (so that the program can end
// in order instead of Xlib calling exit), libX11 releases its display lock once more than it took
// it, on that one path and inside the library. That is a fault of the library, not a race of ours.
extern "C" const char* __tsan_default_suppressions() { return "mutex:libX11.so\n"; }
