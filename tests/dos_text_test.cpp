// The DOS text streams over memory: CR and Ctrl-Z on reading, CR LF on writing, in blocks.
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_stream.h"
#include "tests/support/run.h"

namespace {

std::string read_all(const std::string& bytes) {
  MemoryInput file(bytes);
  DosTextReader text(file);
  std::string result;
  for (int c = text.get(); c != kEof; c = text.get()) result += static_cast<char>(c);
  EXPECT_EQ(text.get(), kEof) << "the end repeats";
  return result;
}

std::string write_all(const std::string& text) {
  MemoryOutput file;
  {
    DosTextWriter writer(file);
    writer.write(bytes_of(text));
    EXPECT_TRUE(writer.flush());
  }
  return file.output_text();
}

constexpr struct {
  const char* name;
  const char* file;
  const char* text;
} kReads[] = {
    {"CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
    {"a lone CR vanishes and ends no line", "a\rb\n", "ab\n"},
    {"CR CR LF", "a\r\r\n", "a\n"},
    {"Ctrl-Z ends the text for good",
     "ab\x1A"
     "cd\n",
     "ab"},
    {"Ctrl-Z first",
     "\x1A"
     "abc",
     ""},
    {"other control bytes pass", "\x01\x0E\x7F\xFF", "\x01\x0E\x7F\xFF"},
};

TEST(DosTextReader, Reads) {
  for (const auto& c : kReads) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(read_all(c.file)), hex(c.text));
  }
}

// The reader works in blocks of 16384 bytes; the rules hold across their edges.
TEST(DosTextReader, AcrossBlocks) {
  std::string file;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    file += "ab\r\n\r";
    text += "ab\n";
  }
  file += std::string(16384 * 2, '\r') + "z\x1A" + std::string(40000, 'q');
  text += "z";
  EXPECT_EQ(read_all(file), text);
}

// Texts where CRs and LFs fall at every place in a block of sixteen bytes and its
// neighbours, alone and in runs, and texts of every length around a multiple of sixteen.
std::vector<std::string> mixed_texts() {
  std::vector<std::string> texts;
  std::minstd_rand random(7);
  for (std::size_t length = 0; length < 70; ++length) {
    for (const char* alphabet : {"a\r", "ab\n", "\r\n", "a\r\nb", "\r", "\n"}) {
      const std::string_view letters(alphabet);
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text += letters[random() % letters.size()];
      texts.push_back(text);
    }
  }
  for (std::size_t at = 0; at < 48; ++at) {
    for (const char c : {'\r', '\n'}) {
      std::string text(48, 'x');
      text[at] = c;
      texts.push_back(text);
    }
  }
  return texts;
}

// The same rules, one byte at a time.
std::string without_crs(const std::string& file) {
  std::string text;
  for (const char c : file) {
    if (c != '\r') text += c;
  }
  return text;
}
std::string with_crs(const std::string& text) {
  std::string file;
  for (const char c : text) {
    if (c == '\n') file += '\r';
    file += c;
  }
  return file;
}

TEST(DosTextReader, DropsEveryCrWhereverItStands) {
  for (const std::string& file : mixed_texts()) {
    SCOPED_TRACE(hex(file));
    EXPECT_EQ(hex(read_all(file)), hex(without_crs(file)));
  }
}

TEST(DosTextWriter, AddsACrBeforeEveryLineFeedWhereverItStands) {
  for (const std::string& text : mixed_texts()) {
    SCOPED_TRACE(hex(text));
    EXPECT_EQ(hex(write_all(text)), hex(with_crs(text)));
  }
}

// A line that lies in one block comes whole; a longer one comes in pieces, the last of which
// ends with its line feed.
TEST(DosTextReader, TakesLinesWholeOrInPieces) {
  const std::string long_line(100000, 'x');
  MemoryInput file("1\r\n" + long_line + "\r\nlast");
  DosTextReader text(file);
  const auto take = [&] { return text_of(text.take_line()); };
  EXPECT_EQ(take(), "1\n");
  std::string pieces;
  int count = 0;
  for (std::string piece; pieces.empty() || pieces.back() != '\n'; pieces += piece, ++count) {
    piece = take();
    ASSERT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), 16384u);
  }
  EXPECT_EQ(pieces, long_line + "\n");
  EXPECT_GT(count, 5);
  EXPECT_EQ(take(), "last");
  EXPECT_EQ(take(), "");
  EXPECT_FALSE(text.read_failed());
}

// Every byte comes once, in order, whatever the blocks below.
TEST(DosTextReader, TakesLinesAcrossBlocks) {
  std::string file;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string line =
        std::to_string(i) + " print " + std::string(static_cast<std::size_t>(i % 37), 'y');
    file += line + "\r\n";
    expected += line + "\n";
  }
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{5000}, MemoryInput::kNoLimit}) {
    SCOPED_TRACE(piece);
    MemoryInput bytes(file);
    bytes.read_in_pieces(piece);
    DosTextReader text(bytes);
    std::string read;
    for (std::span<const std::uint8_t> line; !(line = text.take_line()).empty();) {
      read += text_of(line);
    }
    EXPECT_EQ(read, expected);
  }
}

// A byte-order mark at the very start is dropped, however the blocks below cut it; anywhere
// else, or cut short, its bytes are text.
TEST(DosTextReader, DropsAByteOrderMarkAtTheStart) {
  constexpr struct {
    const char* file;
    const char* text;
  } kCases[] = {
      {"\xEF\xBB\xBF"
       "10 x\r\n",
       "10 x\n"},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "1",
       "\xEF\xBB\xBF"
       "1"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xEF", "\xEF"},
      {"\xEF\xBB"
       "A",
       "\xEF\xBB"
       "A"},
      {"\xEF"
       "A\xBB\xBF",
       "\xEF"
       "A\xBB\xBF"},
      {"\xEF\r\xBB\xBF", "\xEF\xBB\xBF"},  // a carriage return inside: no mark
      {"\xEF\x1A\xBB\xBF", "\xEF"},
      {"\r\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"1\n\xEF\xBB\xBF", "1\n\xEF\xBB\xBF"},
  };
  for (const auto& c : kCases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, MemoryInput::kNoLimit}) {
      SCOPED_TRACE(hex(std::string_view(c.file)) + " in pieces of " + std::to_string(piece));
      MemoryInput bytes{std::string_view(c.file)};
      bytes.read_in_pieces(piece);
      DosTextReader text(bytes);
      std::string read;
      for (int b = text.get(); b != kEof; b = text.get()) read += static_cast<char>(b);
      EXPECT_EQ(hex(read), hex(std::string_view(c.text)));
    }
  }
}

struct Drops final : DropListener {
  struct Drop {
    std::size_t begin, end;
    DroppedBytes what;
  };
  std::vector<Drop> drops;
  void dropped(std::size_t begin, std::size_t end, DroppedBytes what) override {
    drops.push_back({begin, end, what});
  }
};

// The ranges told as dropped are, in order, what lies between the text and the file: the file
// without them is the text read, however the bytes come.
TEST(DosTextReader, TellsWhatItDrops) {
  std::vector<std::string> files = mixed_texts();
  files.insert(files.end(), {"\xEF\xBB\xBF"
                             "1\r\r\n2\r\x1A\r",
                             "\xEF\xBB", "\r\r\r", "\x1A", "\xEF\xBB\xBF\r\x1A"});
  for (const std::string& file : files) {
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, MemoryInput::kNoLimit}) {
      SCOPED_TRACE(hex(file) + " in pieces of " + std::to_string(piece));
      MemoryInput bytes{std::string_view(file)};
      bytes.read_in_pieces(piece);
      Drops drops;
      DosTextReader text(bytes, &drops);
      std::string read;
      for (int b = text.get(); b != kEof; b = text.get()) read += static_cast<char>(b);
      std::string kept;
      std::size_t at = 0;
      for (const Drops::Drop& drop : drops.drops) {
        ASSERT_LE(at, drop.begin);
        ASSERT_LT(drop.begin, std::min(drop.end, file.size()));
        kept += file.substr(at, drop.begin - at);
        at = std::min(drop.end, file.size());
        const char first = file[drop.begin];
        switch (drop.what) {
          case DroppedBytes::kMark:
            EXPECT_EQ(drop.begin, 0u);
            EXPECT_EQ(drop.end, 3u);
            break;
          case DroppedBytes::kCarriageReturns:
            EXPECT_EQ(file.substr(drop.begin, drop.end - drop.begin).find_first_not_of('\r'),
                      std::string::npos);
            break;
          case DroppedBytes::kCtrlZTail:
            EXPECT_EQ(first, '\x1A');
            EXPECT_EQ(drop.end, DropListener::kToTheEnd);
            break;
        }
      }
      kept += file.substr(std::min(at, file.size()));
      EXPECT_EQ(hex(kept), hex(read));
    }
  }
  Drops drops;
  MemoryInput bytes{
      std::string_view("\xEF\xBB\xBF"
                       "1\r\r\n\x1A\r")};
  DosTextReader text(bytes, &drops);
  while (text.get() != kEof) {
  }
  ASSERT_EQ(drops.drops.size(), 3u);
  EXPECT_EQ(drops.drops[0].what, DroppedBytes::kMark);
  EXPECT_EQ(drops.drops[1].begin, 4u);
  EXPECT_EQ(drops.drops[1].end, 6u);
  EXPECT_EQ(drops.drops[2].begin, 7u);
}

// A read of the bytes that fails ends the text, and says so; the end of the bytes does not.
TEST(DosTextReader, PassesOnAFailedRead) {
  const std::string file = "10 a\r\n20 b\r\n";
  for (std::size_t at = 0; at <= file.size() + 1; ++at) {
    SCOPED_TRACE(at);
    MemoryInput bytes(file);
    bytes.fail_reading_at(at);
    bytes.read_in_pieces(3);
    DosTextReader text(bytes);
    std::string read;
    for (int b = text.get(); b != kEof; b = text.get()) read += static_cast<char>(b);
    EXPECT_EQ(text.read_failed(), at <= file.size());
    EXPECT_EQ(text.get(), kEof);
  }
}

TEST(DosTextWriter, PutsCrBeforeEveryLineFeed) {
  EXPECT_EQ(write_all("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(write_all("\n\n"), "\r\n\r\n");
  EXPECT_EQ(hex(write_all("\r\x1A\x0E")), "0D 1A 0E");
  const std::string many(50000, '\n');
  std::string expected;
  for (int i = 0; i < 50000; ++i) expected += "\r\n";
  EXPECT_EQ(write_all(many), expected);
}

TEST(DosTextWriter, ReportsTheFailureOfTheFileBelow) {
  MemoryOutput file(10);
  DosTextWriter writer(file);
  writer.write(bytes_of("0123456789\n"));
  EXPECT_FALSE(writer.flush());
  EXPECT_TRUE(writer.failed());
}

}  // namespace
