/*
 * Checks a buffered reader against a scripted source that hands out its data in preset pieces,
 * counts opens, reads and closes, and can be told to fail. The stream opens the source on
 * construction, refills its buffer from it on demand and answers -1 at the end. Piece sizes are
 * chosen so that buffer boundaries show in the return values. The source is declared before its
 * stream and so outlives it. Exceptions arrive as pointers, which the catching test owns and
 * deletes.
 */
#include "ScriptedSource.h"

#include "io/BufferedInputStream.h"
#include "lang/Allocator.h"

#include <gtest/gtest.h>

#include <memory>

using tamsa::Allocator;
using tamsa::BufferedInputStream;
using tamsa::IOException;

TEST(BufferedInputStream, OpensItsSourceAndBoundsTheBufferSize) {
  struct Case {
    int minimum;
    int maximum;
    int requested;
    int size;
  };
  // The size is the request clamped to the source's limits: 4096 drops to a maximum of 1000 or
  // rises to a minimum of 8192, and 0 becomes 1.
  for (Case c :
       {Case{1, 32768, 4096, 4096}, Case{1, 1000, 4096, 1000}, Case{8192, 32768, 4096, 8192}, Case{1, 32768, 0, 1}}) {
    ScriptedSource source({});
    source.bufferLimits(c.minimum, c.maximum);
    BufferedInputStream stream(&source, c.requested);
    EXPECT_EQ(source.opens, 1);
    EXPECT_EQ(stream.getBufferSize(), c.size);
  }
}

TEST(BufferedInputStream, AFailedOpenLeavesTheConstructor) {
  ScriptedSource source({"data"});
  source.failToOpen();
  try {
    BufferedInputStream stream(&source, 4096);
    ADD_FAILURE() << "made a stream over a source that did not open";
  } catch (IOException* caught) {
    std::unique_ptr<IOException> owned(caught);
    EXPECT_STREQ(owned->getMessage(), "can't open");
  }
  // The exception leaves the constructor before anything is read.
  EXPECT_EQ(source.reads, 0);
}

TEST(BufferedInputStream, ReadsByteByByteWithOneRawReadPerBuffer) {
  ScriptedSource source({std::string("ab\xff", 3), "cd"});
  BufferedInputStream stream(&source, 4);
  // Construction reads nothing ahead; the buffer fills on the first read.
  EXPECT_EQ(stream.available(), 0);
  EXPECT_EQ(stream.read(), 'a');
  EXPECT_EQ(stream.available(), 2);
  EXPECT_EQ(stream.read(), 'b');
  // Bytes come back unsigned, so 0xFF is 255 and cannot be mistaken for the end's -1.
  EXPECT_EQ(stream.read(), 255);
  EXPECT_EQ(stream.read(), 'c');
  EXPECT_EQ(stream.read(), 'd');
  EXPECT_EQ(stream.read(), -1);
  EXPECT_EQ(stream.read(), -1);
  // Both refills ask for the whole buffer of 4, though the source answers with 3 and then 2 bytes.
  EXPECT_EQ(source.requested, (std::vector<int>{4, 4}));
}

TEST(BufferedInputStream, OneTransferReadTakesWhatTheBufferHolds) {
  ScriptedSource source({"hello", "world"});
  BufferedInputStream stream(&source, 4096);
  char buffer[16] = {};
  EXPECT_EQ(stream.read(buffer, 2, 3), 3);
  EXPECT_EQ(std::string(buffer + 2, 3), "hel");
  // Sixteen are asked for, but the two bytes left of "hello" are returned without a refill to top
  // them up.
  EXPECT_EQ(stream.read(buffer, 0, 16), 2);
  EXPECT_EQ(std::string(buffer, 2), "lo");
  EXPECT_EQ(stream.read(buffer, 0, 16), 5);
  EXPECT_EQ(stream.read(buffer, 0, 16), -1);
  EXPECT_EQ(stream.available(), 0);

  // The whole-block form takes its count from the block's recorded size.
  ScriptedSource second({"0123456789"});
  BufferedInputStream blockStream(&second, 4096);
  // The block must come from the Allocator, since a plain array carries no recorded size, and goes
  // back through its release.
  std::unique_ptr<char, void (*)(void*)> block(static_cast<char*>(Allocator::allocate(4)), Allocator::release);
  EXPECT_EQ(blockStream.read(block.get()), 4);
  EXPECT_EQ(std::string(block.get(), 4), "0123");
  EXPECT_EQ(blockStream.readFully(block.get()), 4);
  EXPECT_EQ(std::string(block.get(), 4), "4567");
}

TEST(BufferedInputStream, ReadFullyGathersUntilCountOrTheEnd) {
  ScriptedSource source({"ab", "c", "d"});
  BufferedInputStream stream(&source, 4096);
  char buffer[10];
  EXPECT_EQ(stream.readFully(buffer, 0, 0), 0);
  // Three pieces are joined, 2 + 1 + 1; the end cuts the count short, and -1 comes only once
  // nothing is left.
  EXPECT_EQ(stream.readFully(buffer, 0, 10), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(stream.readFully(buffer, 0, 10), -1);
  // A count of zero gives 0 on a live stream but -1 after the end was met.
  EXPECT_EQ(stream.readFully(buffer, 0, 0), -1);

  ScriptedSource exact({"abc", "def"});
  BufferedInputStream exactStream(&exact, 4096);
  EXPECT_EQ(exactStream.readFully(buffer, 1, 6), 6);
  EXPECT_EQ(std::string(buffer + 1, 6), "abcdef");
  EXPECT_EQ(exactStream.readFully(buffer, 0, 1), -1);
}

TEST(BufferedInputStream, SkipDiscardsAcrossRefills) {
  ScriptedSource source({"abc", "defg", "h"});
  BufferedInputStream stream(&source, 4096);
  EXPECT_EQ(stream.skip(0), 0);
  // Takes "abc" and then "de" from the next piece, leaving 'f' next.
  EXPECT_EQ(stream.skip(5), 5);
  EXPECT_EQ(stream.read(), 'f');
  EXPECT_EQ(stream.skip(10), 2);
  // A failed refill in skip does not mark the end, so it answers again with -1.
  EXPECT_EQ(stream.skip(1), -1);
  EXPECT_EQ(stream.read(), -1);
}

TEST(BufferedInputStream, CloseClosesTheSourceOnceAndLeavesItAlone) {
  ScriptedSource source({"abcdef"});
  // With a buffer of 2, 'b' is still buffered at the close; the reads below show that it is
  // dropped.
  auto stream = std::make_unique<BufferedInputStream>(&source, 2);
  EXPECT_EQ(stream->read(), 'a');
  stream->close();
  stream->close();
  EXPECT_EQ(source.closes, 1);
  int readsAtClose = source.reads;
  char buffer[4];
  EXPECT_EQ(stream->read(), -1);
  EXPECT_EQ(stream->read(buffer, 0, 4), -1);
  EXPECT_EQ(stream->readFully(buffer, 0, 4), -1);
  EXPECT_EQ(stream->skip(2), -1);
  EXPECT_EQ(stream->available(), 0);
  EXPECT_EQ(source.reads, readsAtClose);
  // Destroying a closed stream must not close the source again.
  stream.reset();
  EXPECT_EQ(source.closes, 1);
}

TEST(BufferedInputStream, PassesTheSourcesExceptionOn) {
  ScriptedSource source({"abcdef"});
  source.failAfter(2);
  BufferedInputStream stream(&source, 4096);
  char buffer[8];
  // Bytes delivered before the failure are returned normally; the exception surfaces on the next
  // read, which needs a refill.
  EXPECT_EQ(stream.read(buffer, 0, 8), 2);
  try {
    stream.read();
    ADD_FAILURE() << "no exception";
  } catch (IOException* caught) {
    std::unique_ptr<IOException> owned(caught);
    EXPECT_STREQ(owned->getMessage(), "broken");
  }
}
