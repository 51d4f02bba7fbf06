// FileInput over a real file: reads in blocks, and seeks that land among the buffered bytes
// or beyond them.
#include "platform/file_stream.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "tests/support/cli.h"

namespace {

// A file longer than the stream's buffer of 16384 bytes, whose bytes do not repeat in step
// with the buffer, so that a read from the wrong place shows.
std::string numbered_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  return bytes;
}

TEST(FileInput, SeeksAmongTheBufferedBytesAndBeyond) {
  const TempDir dir;
  const std::string bytes = numbered_bytes(40000);
  dir.write("in", bytes);
  const std::unique_ptr<FileInput> file = FileInput::open((dir / "in").string().c_str());
  ASSERT_TRUE(file);
  const auto byte_at = [&](std::size_t offset) { return static_cast<std::uint8_t>(bytes[offset]); };

  ASSERT_TRUE(file->seek(0, Origin::kEnd));
  EXPECT_EQ(file->tell(), 40000);
  ASSERT_TRUE(file->seek(0, Origin::kStart));
  EXPECT_EQ(file->tell(), 0);

  // Within the first block, back to its start and to its end.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(file->get(), byte_at(static_cast<std::size_t>(i)));
  EXPECT_EQ(file->tell(), 100);
  constexpr struct {
    std::int64_t offset;
    const char* where;
  } kSeeks[] = {
      {7, "back among the buffered bytes"},    {0, "the start of the buffer"},
      {16384, "the end of the buffer"},        {30000, "past the buffer"},
      {20000, "back, among the second block"}, {5, "back before the second block"},
      {40000, "the end of the file"},
  };
  for (const auto& s : kSeeks) {
    SCOPED_TRACE(s.where);
    ASSERT_TRUE(file->seek(s.offset, Origin::kStart));
    EXPECT_EQ(file->tell(), s.offset);
    if (s.offset == 40000) {
      EXPECT_EQ(file->get(), kEof);
      continue;
    }
    EXPECT_EQ(file->get(), byte_at(static_cast<std::size_t>(s.offset)));
    EXPECT_EQ(file->tell(), s.offset + 1);
    // Reading on crosses into the next block where there is one.
    std::size_t at = static_cast<std::size_t>(s.offset) + 1;
    for (; at < static_cast<std::size_t>(s.offset) + 20000 && at < bytes.size(); ++at) {
      ASSERT_EQ(file->get(), byte_at(at)) << at;
    }
    EXPECT_EQ(file->tell(), static_cast<std::int64_t>(at));
  }
}

// read() takes bytes straight from the file where none is buffered, and the stream's place
// follows it: seeks, tell() and buffered reads go on from there.
TEST(FileInput, ReadsPastItsBufferAndKeepsItsPlace) {
  const TempDir dir;
  const std::string bytes = numbered_bytes(40000);
  dir.write("in", bytes);
  const std::unique_ptr<FileInput> file = FileInput::open((dir / "in").string().c_str());
  ASSERT_TRUE(file);
  std::string into(30000, '\0');
  const auto read = [&](std::size_t size) {
    return file->read(std::span(reinterpret_cast<std::uint8_t*>(into.data()), size));
  };
  ASSERT_EQ(read(30000), 30000u);
  EXPECT_EQ(into, bytes.substr(0, 30000));
  EXPECT_EQ(file->tell(), 30000);
  EXPECT_EQ(file->get(), static_cast<std::uint8_t>(bytes[30000]));
  // What the buffer holds comes first, then the file again.
  ASSERT_EQ(read(100), 100u);
  EXPECT_EQ(into.substr(0, 100), bytes.substr(30001, 100));
  ASSERT_TRUE(file->seek(5, Origin::kStart));
  ASSERT_EQ(read(20000), 20000u);
  EXPECT_EQ(into.substr(0, 20000), bytes.substr(5, 20000));
  EXPECT_EQ(file->tell(), 20005);
  ASSERT_TRUE(file->seek(-10, Origin::kEnd));
  EXPECT_EQ(read(30000), 10u);
  EXPECT_EQ(into.substr(0, 10), bytes.substr(39990));
  EXPECT_EQ(read(30000), 0u);
  EXPECT_EQ(file->get(), kEof);
  EXPECT_FALSE(file->read_failed());
}

}  // namespace
