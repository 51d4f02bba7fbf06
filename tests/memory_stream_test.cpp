// MemoryStream: a copy or a view of its input, a write limit, and rewinding.
#include "platform/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string read_all(Stream& stream) {
  std::string text;
  for (int c; (c = stream.get()) != kEof;) text += static_cast<char>(c);
  return text;
}

std::span<const std::uint8_t> span_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(MemoryStream, ReadsACopyOfItsInput) {
  std::string input = "abc";
  MemoryStream stream(span_of(input));
  input[0] = 'x';
  EXPECT_EQ(read_all(stream), "abc");
}

TEST(MemoryStream, ViewsItsInputWhereItStands) {
  std::string input = "abc";
  MemoryStream stream = MemoryStream::viewing(span_of(input));
  input[0] = 'x';
  EXPECT_EQ(read_all(stream), "xbc");
  EXPECT_EQ(stream.tell(), 3);
  ASSERT_TRUE(stream.seek(-2, Origin::kEnd));
  EXPECT_EQ(stream.get(), 'b');
  EXPECT_FALSE(stream.seek(4, Origin::kStart));
}

TEST(MemoryStream, FailsPastItsWriteLimit) {
  MemoryStream stream({}, 4);
  stream.write(span_of("abc"));
  EXPECT_FALSE(stream.failed());
  stream.write(span_of("de"));
  EXPECT_TRUE(stream.failed());
  stream.write(span_of("f"));
  EXPECT_EQ(stream.output_text(), "abc");
}

TEST(MemoryStream, RewindReadsAgainAndForgetsTheOutput) {
  const std::string input = "line\n";
  MemoryStream stream = MemoryStream::viewing(span_of(input), 3);
  EXPECT_EQ(read_all(stream), input);
  stream.write(span_of("abcd"));
  ASSERT_TRUE(stream.failed());

  stream.rewind();
  EXPECT_FALSE(stream.failed());
  EXPECT_EQ(stream.output_text(), "");
  EXPECT_EQ(stream.tell(), 0);
  const std::span<const std::uint8_t> line = stream.take_line();
  EXPECT_EQ(std::string(line.begin(), line.end()), "line\n");
  stream.write(span_of("abc"));
  EXPECT_FALSE(stream.failed());
  EXPECT_EQ(stream.output_text(), "abc");
}

// Pieces of the given size, and a read that fails at its byte: the bytes before it come, then
// nothing, and the stream says why; the end of the input is no failure.
TEST(MemoryStream, ReadsInPiecesAndFailsWhereTold) {
  const std::string input = "abcdefg";
  MemoryStream stream(span_of(input));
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
