// The memory streams: a copy or a view of the input, reading in pieces, failing where told and
// rewinding; a write limit on the output, and clearing it.
#include "platform/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string read_all(InputStream& stream) {
  std::string text;
  for (int c; (c = stream.get()) != kEof;) text += static_cast<char>(c);
  return text;
}

std::span<const std::uint8_t> span_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(MemoryInput, ReadsACopyOfItsInput) {
  std::string input = "abc";
  MemoryInput stream(span_of(input));
  input[0] = 'x';
  EXPECT_EQ(read_all(stream), "abc");
}

TEST(MemoryInput, ViewsItsInputWhereItStands) {
  std::string input = "abc";
  MemoryInput stream = MemoryInput::viewing(span_of(input));
  input[0] = 'x';
  EXPECT_EQ(read_all(stream), "xbc");
  EXPECT_EQ(stream.tell(), 3);
  ASSERT_TRUE(stream.seek(-2, Origin::kEnd));
  EXPECT_EQ(stream.get(), 'b');
  EXPECT_FALSE(stream.seek(4, Origin::kStart));
}

TEST(MemoryOutput, FailsPastItsWriteLimit) {
  MemoryOutput stream(4);
  stream.write(span_of("abc"));
  EXPECT_FALSE(stream.failed());
  stream.write(span_of("de"));
  EXPECT_TRUE(stream.failed());
  stream.write(span_of("f"));
  EXPECT_EQ(stream.output_text(), "abc");
}

TEST(MemoryOutput, ClearForgetsTheOutputAndItsFailure) {
  MemoryOutput stream(3);
  stream.write(span_of("abcd"));
  ASSERT_TRUE(stream.failed());
  stream.clear();
  EXPECT_FALSE(stream.failed());
  EXPECT_EQ(stream.output_text(), "");
  stream.write(span_of("abc"));
  EXPECT_FALSE(stream.failed());
  EXPECT_EQ(stream.output_text(), "abc");
}

TEST(MemoryInput, RewindReadsAgain) {
  const std::string input = "line\n";
  MemoryInput stream = MemoryInput::viewing(span_of(input));
  EXPECT_EQ(read_all(stream), input);
  stream.rewind();
  EXPECT_EQ(stream.tell(), 0);
  const std::span<const std::uint8_t> line = stream.take_line();
  EXPECT_EQ(std::string(line.begin(), line.end()), "line\n");
}

// read() copies what is ready first, then what the next piece gives; the rest of a piece stays
// ready for get() and take().
TEST(MemoryInput, ReadCopiesWhatIsReadyThenWhatComes) {
  const std::string input = "abcdefgh";
  MemoryInput stream(span_of(input));
  stream.read_in_pieces(3);
  std::vector<std::uint8_t> into(2);
  EXPECT_EQ(stream.get(), 'a');
  EXPECT_EQ(stream.read(into), 2u);  // "bc", the rest of the first piece
  EXPECT_EQ(std::string(into.begin(), into.end()), "bc");
  into.assign(5, 0);
  EXPECT_EQ(stream.read(into), 3u);  // one piece at most
  EXPECT_EQ(std::string(into.begin(), into.begin() + 3), "def");
  into.assign(1, 0);
  EXPECT_EQ(stream.read(into), 1u);
  EXPECT_EQ(into[0], 'g');
  EXPECT_EQ(stream.get(), 'h');
  EXPECT_EQ(stream.read(into), 0u);
  EXPECT_FALSE(stream.read_failed());
  stream.rewind();
  stream.fail_reading_at(0);
  EXPECT_EQ(stream.read(into), 0u);
  EXPECT_TRUE(stream.read_failed());
}

// Pieces of the given size, and a read that fails at its byte: the bytes before it come, then
// nothing, and the stream says why; the end of the input is no failure.
TEST(MemoryInput, ReadsInPiecesAndFailsWhereTold) {
  const std::string input = "abcdefg";
  MemoryInput stream(span_of(input));
  stream.read_in_pieces(3);
  EXPECT_EQ(stream.take(100).size(), 3u);
  EXPECT_EQ(stream.take(100).size(), 3u);
  EXPECT_EQ(stream.take(100).size(), 1u);
  EXPECT_TRUE(stream.take(100).empty());
  EXPECT_FALSE(stream.read_failed());

  stream.rewind();
  stream.fail_reading_at(5);
  EXPECT_EQ(read_all(stream), "abcde");
  EXPECT_TRUE(stream.read_failed());
  stream.rewind();
  EXPECT_FALSE(stream.read_failed());
  stream.fail_reading_at(input.size());  // the read that would meet the end
  EXPECT_EQ(read_all(stream), input);
  EXPECT_TRUE(stream.read_failed());
}

}  // namespace
