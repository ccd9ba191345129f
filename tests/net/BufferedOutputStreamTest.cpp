// BufferedOutputStream over a recording target.

#include "io/RawOutputStream.h"
#include "lang/Allocator.h"
#include "lang/IOException.h"
#include "lang/Object.h"
#include "net/BufferedOutputStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using tamsa::BufferedOutputStream;

// Records each write; accepts at most `limit` bytes per write (0: refuses everything).
class RecordingTarget : public tamsa::Object, public tamsa::RawOutputStream {
public:
  // The defaults describe a target that takes whatever it is given. A test lowers the limit to
  // force short or refused writes, or sets the buffer bounds to steer the size the stream chooses.
  explicit RecordingTarget(int limit = 1 << 30, int maxBuffer = 32768, int minBuffer = 1)
      : m_limit(limit), m_maxBuffer(maxBuffer), m_minBuffer(minBuffer) {}

  void open() override { ++opens; }
  int getMaxBufferSize() override { return m_maxBuffer; }
  int getMinBufferSize() override { return m_minBuffer; }
  int write(const char* buffer, int offset, int count) override {
    int accepted = std::min(count, m_limit);
    // Records the count asked for and not the count accepted, so repeated attempts after a short
    // write can be seen.
    writes.push_back(count);
    // The max keeps a negative count from turning into a huge size_t.
    bytes.append(buffer + offset, static_cast<std::size_t>(std::max(accepted, 0)));
    return accepted;
  }
  void close() override { ++closes; }

  std::vector<int> writes; // the count asked for in each write
  std::string bytes;
  int opens = 0;
  int closes = 0;

private:
  int m_limit;
  int m_maxBuffer;
  int m_minBuffer;
};

// The letters repeat every 26 bytes and 4096 isn't a multiple of 26, so a buffer that is sent
// twice or out of order changes the text.
std::string pattern(int length) {
  std::string text;
  for (int index = 0; index < length; ++index) {
    text += static_cast<char>('a' + index % 26);
  }
  return text;
}

TEST(BufferedOutputStream, PassesBytesOnAsTheBufferFills) {
  struct Case {
    int length;
    std::vector<int> writesDuringWrite;
    int pending;
  };
  // The buffer goes out as soon as it is full, not when the next byte arrives: 4096 bytes leave
  // nothing pending. 10000 bytes make two full writes and leave 1808.
  const Case cases[] = {
      {4095, {}, 4095},
      {4096, {4096}, 0},
      {4097, {4096}, 1},
      {10000, {4096, 4096}, 1808},
  };
  for (const Case& c : cases) {
    RecordingTarget target;
    BufferedOutputStream out(&target, 4096);
    // Constructing the stream already opens the target, so callers don't open it themselves.
    EXPECT_EQ(target.opens, 1);
    std::string data = pattern(c.length);
    out.write(data.data(), 0, c.length);
    EXPECT_EQ(target.writes, c.writesDuringWrite) << c.length;
    EXPECT_EQ(out.getPending(), c.pending) << c.length;
    out.flush();
    EXPECT_EQ(target.bytes, data) << c.length;
    std::size_t writes = target.writes.size();
    out.flush();
    EXPECT_EQ(target.writes.size(), writes) << "a flush with nothing pending leaves the target alone";
  }
}

TEST(BufferedOutputStream, SingleBytesAndByteBlocksGoThroughTheSameBuffer) {
  RecordingTarget target;
  BufferedOutputStream out(&target, 4);
  out.write('x');
  out.write('y');
  out.write('z');
  EXPECT_TRUE(target.writes.empty());
  // The fourth byte fills the buffer of 4, which sends it without a flush.
  out.write('!');
  EXPECT_EQ(target.bytes, "xyz!");
  // The block is passed without a count and has no terminating zero, so it must come from
  // Allocator, which records its size of 6.
  auto* block = static_cast<char*>(tamsa::Allocator::allocate(6));
  std::memcpy(block, "abcdef", 6);
  out.write(block);
  tamsa::Allocator::release(block);
  // Four of the six bytes have filled the buffer and gone out; "ef" still waits for this flush.
  out.flush();
  EXPECT_EQ(target.bytes, "xyz!abcdef");
}

TEST(BufferedOutputStream, WritesTheRestOfAShortWrite) {
  RecordingTarget target(1000);
  BufferedOutputStream out(&target, 4096);
  std::string data = pattern(4096);
  out.write(data.data(), 0, 4096);
  // After a short write the stream asks again for what is left: 4096 less 1000 is 3096, and so on
  // down to 96. The bytes must continue where the target stopped.
  EXPECT_EQ(target.writes, (std::vector<int>{4096, 3096, 2096, 1096, 96}));
  EXPECT_EQ(target.bytes, data);
}

TEST(BufferedOutputStream, TargetThatAcceptsNothingRaisesCantStoreAndDropsThePendingBytes) {
  RecordingTarget target(0);
  BufferedOutputStream out(&target, 4096);
  // Three bytes don't fill the buffer, so the refusal only comes to light at the flush.
  out.write("abc", 0, 3);
  try {
    out.flush();
    FAIL() << "no exception";
  } catch (tamsa::IOException* raised) {
    std::unique_ptr<tamsa::IOException> failure(raised);
    EXPECT_STREQ(failure->getMessage(), "can't store");
    EXPECT_EQ(failure->getCode(), -1);
  }
  // The pending bytes are dropped when the write fails. A later flush therefore neither retries
  // nor raises again, and the caller has to treat them as lost.
  EXPECT_EQ(out.getPending(), 0);
  std::size_t writes = target.writes.size();
  out.flush();
  EXPECT_EQ(target.writes.size(), writes);
}

TEST(BufferedOutputStream, BufferIsSizedWithinTheTargetsLimits) {
  RecordingTarget small(1 << 30, 512, 1);
  // The wanted 4096 is lowered to the target's maximum of 512; below, 16 is raised to the minimum
  // of 64.
  EXPECT_EQ(BufferedOutputStream(&small, 4096).getBufferSize(), 512);
  RecordingTarget large(1 << 30, 32768, 64);
  EXPECT_EQ(BufferedOutputStream(&large, 16).getBufferSize(), 64);
}

TEST(BufferedOutputStream, CloseFlushesAndClosesTheTargetOnce) {
  RecordingTarget target;
  BufferedOutputStream out(&target, 4096);
  out.write("tail", 0, 4);
  out.close();
  EXPECT_EQ(target.bytes, "tail");
  EXPECT_EQ(target.closes, 1);
  // Closing again, or flushing after the close, must not reach the target: the counts stay at one
  // close and one write.
  out.close();
  out.flush();
  EXPECT_EQ(target.closes, 1);
  EXPECT_EQ(target.writes.size(), 1U);

  // Bytes written after close have nowhere to go.
  std::string data = pattern(4096);
  try {
    // Writes as many bytes as the buffer was made for, so that they have to be passed on. The
    // failure is raised by the stream itself, as the target's write count stays at 1.
    out.write(data.data(), 0, 4096);
    FAIL() << "no exception";
  } catch (tamsa::IOException* raised) {
    std::unique_ptr<tamsa::IOException> failure(raised);
    EXPECT_STREQ(failure->getMessage(), "can't store");
  }
  EXPECT_EQ(target.writes.size(), 1U);
}

TEST(BufferedOutputStream, DestroyingNeitherFlushesNorCloses) {
  RecordingTarget target;
  {
    // The inner scope destroys the stream while the target lives on to be inspected. Whoever uses
    // the stream must flush or close it first, or the buffered bytes are gone.
    BufferedOutputStream out(&target, 4096);
    out.write("lost", 0, 4);
  }
  EXPECT_TRUE(target.writes.empty());
  EXPECT_EQ(target.closes, 0);
}

} // namespace
