#pragma once
// Arrays of Strings as the toolkit keeps them (the command-line words, dropped file names): a raw
// Allocator block of String pointers whose element count follows from the block's recorded size.
// A null array means that no Strings were made.

namespace tamsa {

class String;

class StringArray {
public:
  // A block for count pointers, all null.
  static String** make(int count);
  static int length(String** array);
  // Releases every String, then the block; nothing for a null array.
  static void release(String** array);
};

} // namespace tamsa
