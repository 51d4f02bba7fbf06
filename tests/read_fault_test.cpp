// Reads that fail, injected through the stream seam: a MemoryInput that gives the bytes before
// offset N and fails the read of byte N, for every N of a small image and of a listing of
// several blocks, read whole and in pieces.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/reference.h"
#include "tests/support/run.h"

namespace {

// 10 print x / 20 goto 10: the header, the records at 7 to 22, the end marker at 23, the fill.
const ImageBuilder kSmall = ImageBuilder{}.line(10, "89 20 78").line(20, "83 20 0E 0A 00");
constexpr std::size_t kEndMarkerAt = 23;

// The decoder reads the header, the covered bytes for the checksum, then the records again up
// to the end marker, and no further: a failed read of any byte up to the end marker stops it,
// and none after it is read.
TEST(ReadFault, DecoderAtEveryByteOfAnImage) {
  const Bytes image = kSmall.bytes();
  Bytes with_ssc(512, 0xAA);
  with_ssc.insert(with_ssc.end(), image.begin(), image.end());
  constexpr struct {
    const char* name;
    bool ssc;
    std::size_t piece;
  } kRows[] = {
      {"read whole", false, Reading{}.piece},
      {"in pieces of 5 bytes", false, 5},
      {"in pieces of 1 byte", false, 1},
      {"behind an ssc header", true, Reading{}.piece},
  };
  for (const auto& row : kRows) {
    const Bytes& file = row.ssc ? with_ssc : image;
    const std::size_t last_read = (row.ssc ? 512 : 0) + kEndMarkerAt;
    for (std::size_t at = 0; at <= file.size() + 1; ++at) {
      SCOPED_TRACE(std::string(row.name) + ", failing at byte " + std::to_string(at));
      const Conversion run = Conversion::decode(file, Conversion::kNoLimit, {row.piece, at});
      if (at <= last_read) {
        ASSERT_EQ(run.console, "Error reading input file\r\n");
        ASSERT_EQ(run.status, 1);
        ASSERT_FALSE(run.keep_output);
      } else {
        ASSERT_EQ(run.console, "Decodeing sucessful!\r\n");
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.output_text(), "10  print x\r\n20  goto 10\r\n");
      }
    }
  }
}

// More than one block of the text reader (16384 bytes), DOS line ends, lines left out, lines
// stored, and a line long enough to come in pieces.
std::string listing_of_blocks() {
  std::string listing;
  for (int i = 0; i < 700; ++i) {
    listing += i % 100 == 0 ? std::to_string(i) + " PRINT \"" + std::to_string(i) + "\"\r\n"
                            : "REMARK-WITHOUT-A-BLANK\r\n";
    if (i == 400) listing += "5 GOTO 1" + std::string(2000, 'z') + " X\r\n";
  }
  return listing;
}

// The encoder reads the whole of a listing that it stores: a failed read of any byte, or of
// its end, refuses it.
void expect_read_errors_everywhere(std::size_t piece) {
  const std::string listing = listing_of_blocks();
  ASSERT_GT(listing.size(), 16384u);
  const ReferenceResult whole = reference_encode(listing, false);
  ASSERT_EQ(whole.console, "Encoding sucessful! 87 bytes used.\r\n");
  for (std::size_t at = 0; at <= listing.size() + 1; ++at) {
    SCOPED_TRACE("failing at byte " + std::to_string(at));
    const Conversion run = Conversion::encode(listing, false, Conversion::kNoLimit, {piece, at});
    if (at <= listing.size()) {
      ASSERT_EQ(run.console, "Error reading input file\r\n");
      ASSERT_EQ(run.status, 1);
      ASSERT_TRUE(run.output.empty());
      ASSERT_FALSE(run.keep_output);
    } else {
      ASSERT_EQ(run.console, whole.console);
      ASSERT_TRUE(run.output == whole.image);
    }
  }
}

TEST(ReadFault, EncoderAtEveryByteOfAListing) { expect_read_errors_everywhere(Reading{}.piece); }
TEST(ReadFault, EncoderAtEveryByteOfAListingInPieces) { expect_read_errors_everywhere(4000); }

// A refusal is found where the character that decides it is read; a read that fails before
// that character refuses the listing as a read error. Line 20's body reaches 252 bytes at its
// 252nd character, offset 265, whether the line lies in the buffer or comes in pieces.
TEST(ReadFault, EncoderRefusesWhereTheDecidingCharacterIsRead) {
  const std::string listing = "10 PRINT X\n20 " + std::string(300, 'x') + "\n30 END\n";
  constexpr std::size_t kDeciding = 14 + 251;
  for (const std::size_t piece : {Reading{}.piece, std::size_t{1}, std::size_t{64}}) {
    for (std::size_t at = 0; at <= listing.size() + 1; ++at) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + ", failing at byte " +
                   std::to_string(at));
      const Conversion run = Conversion::encode(listing, false, Conversion::kNoLimit, {piece, at});
      ASSERT_EQ(run.console,
                at <= kDeciding ? "Error reading input file\r\n" : "Line 20 is too long!\r\n");
      ASSERT_EQ(run.status, 1);
      ASSERT_TRUE(run.output.empty());
    }
  }
}

}  // namespace
