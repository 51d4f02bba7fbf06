// The encoder in memory: bodies, line numbers, skipped lines, limits, the image it writes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/reference.h"
#include "tests/support/run.h"

namespace {

// The record bytes of a successful encoding: the image between header and end marker.
std::string records_of(const Conversion& run) {
  // An image is 8192 bytes, and a refused listing leaves no output. The parenthesised text can
  // never equal a row's hex, so a failed encoding shows its console message in the mismatch
  // instead of indexing into an empty vector.
  if (run.output.size() != 8192) return "(no image: " + run.console + ")";
  // The length is stored low byte first, and the mask takes off bit 15, which autorun sets. It
  // counts the end marker as well, hence the length - 1 below: 11 00 is 17, which leaves 16 record
  // bytes.
  const std::size_t length = (run.output[5] | (run.output[6] << 8)) & 0x7FFF;
  return hex(std::span(run.output).subspan(7, length - 1));
}

// The body of the first record.
std::string first_body(const Conversion& run) {
  // A 0x01 where the first record would start is the end marker, so the program is empty.
  if (run.output.size() != 8192 || run.output[7] == 0x01) return "(no record: " + run.console + ")";
  // A record is its own length, two bytes of line number, the body and 0x0D, so four bytes are not
  // body. For 07 0A 00 89 20 78 0D that gives 7 - 4 = 3 bytes from offset 10: 89 20 78.
  return hex(std::span(run.output).subspan(10, run.output[7] - 4u));
}

// Rows are compared by body alone, so the line number a row yields is not checked here. Two number
// rows differ in kind: 65546 is cut to 65546 - 65536 = 10, while 99999999999 gives FF FF, not the
// E7 FF its low 16 bits would be. In "then a1=5" the token swallows "1=5" up to the end of the
// line and keeps only the 1.
constexpr struct {
  const char* name;
  const char* line;
  // Upper-case hex with single blanks, as hex() prints it, without the record's length, line
  // number and 0x0D.
  const char* body;
} kBodies[] = {
    {"keyword, blank, letter", "10 PRINT X\n", "89 20 78"},
    {"two-character operator first", "10 if a>=5 then 100\n", "82 20 61 EF 35 20 B2 20 0E 64 00"},
    {"number token takes all up to the blank", "100 gosub 200:print x\n", "84 20 0E C8 00 20 78"},
    {"blank after the number is kept", "10 goto 100 \n", "83 20 0E 64 00 20"},
    {"last keyword still counts after a number", "10 goto 10 20\n", "83 20 0E 0A 00 20 0E 14 00"},
    {"minus is a keyword, so no number follows", "10 goto -5\n", "83 20 E5 35"},
    {"digit in a name after then ends the body", "10 then a1=5\n", "B2 20 61 0E 01 00"},
    {"restore takes a number", "10 restore 5\n", "8E 20 0E 05 00"},
    {"number right after the keyword", "10 goto10\n", "83 0E 0A 00"},
    {"number token keeps the low 16 bits", "10 goto 65546\n", "83 20 0E 0A 00"},
    {"number token saturates", "10 goto 99999999999\n", "83 20 0E FF FF"},
    {"digits after other keywords stay characters", "10 print 10\n", "89 20 31 30"},
    {"first blank is the one before the number", "  10 print\n", "31 30 20 89"},
    {"a tab does not separate the line number", "10\tprint x\n", "78"},
    {"keyword inside a name", "10 diff\n", "64 82 66"},
    {"keyword inside a string", "10 print \"to\"\n", "89 20 22 B1 22"},
    {"rows for cos, peek, keypad not searched", "10 x=cos(1)\n", "78 F5 63 6F 73 E0 31 29"},
    {"upper case is lowered", "10 A$=\"HI\"\n", "61 24 F5 22 68 69 22"},
    {"carriage returns vanish wherever they stand", "10 pr\rint\r x\r\n", "89 20 78"},
    {"last line without a line feed keeps its last character", "10 print x", "89 20 78"},
    {"tab after the blanks is a character", "10 \t\n", "09"},
    {"bytes above 0x7F that are no code stay", "10 \xD8\xB4\xFF\n", "D8 B4 FF"},
    {"a byte-order mark's last bytes are no codes", "10 \xBB\xBF\n", "BB BF"},
    // Where two characters begin keywords, the third decides whether one is looked for.
    {"a third character that no keyword of the pair has", "10 rez\n", "72 65 7A"},
    {"a third character in upper case", "10 REM X\n", "8F 20 78"},
    {"a third character with the low bits of a keyword's", "10 re-1\n", "72 65 E5 31"},
    {"a pair that begins keywords, then the next keyword", "10 rerem\n", "72 65 8F"},
    {"a pair that begins keywords at the end of the text", "10 xre\n", "78 72 65"},
    {"a keyword of two characters ends the text", "10 xif\n", "78 82"},
    {"a keyword that is the whole text", "10 to\n", "B1"},
    {"a keyword ends the text", "10 a=rnd\n", "61 F5 CE"},
};

TEST(EncodeListing, Bodies) {
  for (const auto& c : kBodies) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_body(Conversion::encode(c.line)), c.body);
  }
}

TEST(EncodeListing, NulBytesAreStored) {
  // The explicit length of 7 carries the NUL and what follows it; built from the bare literal, the
  // string would end after "10 a".
  const Conversion run = Conversion::encode(std::string("10 a\0b\n", 7));
  EXPECT_EQ(first_body(run), "61 00 62");
}

// These rows check whole records, so they also cover line numbers and lines that leave no record.
// As with number tokens, 65546 becomes 0A 00, but 9999999999 becomes FF FF where its low 16 bits
// would be E3 FF.
constexpr struct {
  const char* name;
  const char* listing;
  // Records stand back to back with nothing between them; each one's first byte, which counts
  // itself, tells where the next begins.
  const char* records;
} kListings[] = {
    {"two lines", "10 PRINT X\r\n20 GOTO 10\r\n",
     "07 0A 00 89 20 78 0D 09 14 00 83 20 0E 0A 00 0D"},
    {"line number keeps its low 16 bits", "65546 x\n", "05 0A 00 78 0D"},
    {"negative line number", "-1 x\n", "05 FF FF 78 0D"},
    {"signed line number", "+7 x\n", "05 07 00 78 0D"},
    {"no digits give line 0", "abc x\n", "05 00 00 78 0D"},
    {"line number saturates", "9999999999 x\n", "05 FF FF 78 0D"},
    {"line without a blank is left out", "10\n20 x\n", "05 14 00 78 0D"},
    {"line with only blanks after the number is left out", "10   \n20 x\n", "05 14 00 78 0D"},
    {"empty lines are left out", "\n\n20 x\n\n", "05 14 00 78 0D"},
    {"Ctrl-Z ends the listing",
     "10 x\n\x1A"
     "20 y\n",
     "05 0A 00 78 0D"},
    {"Ctrl-Z inside a line", "10 xy\x1Az\n20 y\n", "06 0A 00 78 79 0D"},
    {"lines stay in listing order", "20 a\n10 b\n", "05 14 00 61 0D 05 0A 00 62 0D"},
    {"a byte-order mark at the start is skipped",
     "\xEF\xBB\xBF"
     "10 PRINT X\r\n",
     "07 0A 00 89 20 78 0D"},
    {"a byte-order mark at a later line's start is before its first blank",
     "10 x\n\xEF\xBB\xBF"
     "20 y\n",
     "05 0A 00 78 0D 05 00 00 79 0D"},
    {"empty listing", "", ""},
};

TEST(EncodeListing, Records) {
  for (const auto& c : kListings) {
    SCOPED_TRACE(c.name);
    // The empty listing expects "", which a failed encoding cannot produce, because records_of
    // then returns its parenthesised message.
    EXPECT_EQ(records_of(Conversion::encode(c.listing)), c.records);
  }
}

TEST(EncodeListing, WritesHeaderRecordsEndMarkerAndFill) {
  const Conversion run = Conversion::encode("10 PRINT X\n20 GOTO 10\n");
  ASSERT_EQ(run.output.size(), 8192u);
  // After the three bytes 42 46 30 come the checksum and the length, both low byte first. The
  // checksum sums the 17 bytes from offset 7, end marker included: 319 for the first record, 229
  // for the second and 1 for the marker make 549, or 0x0225.
  EXPECT_EQ(hex(std::span(run.output).first(7)), "42 46 30 25 02 11 00");
  EXPECT_EQ(run.output[7 + 16], 0x01);
  // 7 header bytes, 16 record bytes and the marker make 24, so the count matches only if every
  // byte behind them is zero.
  EXPECT_EQ(std::count(run.output.begin() + 7 + 17, run.output.end(), 0), 8192 - 24);
  EXPECT_EQ(run.console, "Encoding sucessful! 17 bytes used.\r\n");
  EXPECT_EQ(run.status, 0);
}

TEST(EncodeListing, AutorunSetsBit15OfLengthOnly) {
  const Conversion plain = Conversion::encode("10 PRINT X\n20 GOTO 10\n");
  const Conversion autorun = Conversion::encode("10 PRINT X\n20 GOTO 10\n", true);
  // The length 0x0011 becomes 0x8011, while the checksum stays 25 02 because it does not cover the
  // header.
  EXPECT_EQ(hex(std::span(autorun.output).first(7)), "42 46 30 25 02 11 80");
  EXPECT_TRUE(std::equal(plain.output.begin() + 7, plain.output.end(), autorun.output.begin() + 7));
}

TEST(EncodeListing, EmptyListingImage) {
  // A line without a blank leaves no record, so the end marker alone is covered: length and
  // checksum are both 1.
  const Conversion run = Conversion::encode("10\n");
  ASSERT_EQ(run.output.size(), 8192u);
  EXPECT_EQ(hex(std::span(run.output).first(8)), "42 46 30 01 00 01 00 01");
  EXPECT_EQ(run.console, "Encoding sucessful! 1 bytes used.\r\n");
}

TEST(EncodeListing, ChecksumKeepsLow16Bits) {
  std::string listing;
  // Each line becomes a record of 250 + 4 = 254 bytes. 0xFF is no keyword code and so is stored as
  // it is, which makes the sum grow quickly while 30 records, 7620 bytes, stay within the program
  // limit.
  for (int n = 1; n <= 30; ++n)
    listing += std::to_string(n) + " " + std::string(250, '\xFF') + "\n";
  const Conversion run = Conversion::encode(listing);
  ASSERT_EQ(run.output.size(), 8192u);
  std::uint32_t sum = 0;
  // The range is the 30 records and the end marker behind them.
  for (std::size_t i = 7; i < 7 + 30 * 254 + 1; ++i) sum += run.output[i];
  // Without a sum above 16 bits the comparison below would pass even if nothing were cut off.
  ASSERT_GT(sum, 65536u);
  EXPECT_EQ(run.output[3] | (run.output[4] << 8), sum & 0xFFFF);
}

// `count` lines whose bodies are `size` letters each.
std::string lines_of(int count, std::size_t size, int first_number = 1) {
  std::string listing;
  for (int i = 0; i < count; ++i) {
    // Each line takes size + 4 bytes in the image, so 251 letters give a record of 255.
    listing += std::to_string(first_number + i) + " " + std::string(size, 'x') + "\n";
  }
  return listing;
}

// The limit counts the records so far and the new line's body, without its record overhead.
TEST(EncodeListing, ProgramLimitOnBothSides) {
  // 30 records of 255 bytes hold 7650; a body of 13 comes to 7663 exactly.
  const Conversion fits =
      Conversion::encode(lines_of(30, 251) + "99 " + std::string(13, 'x') + "\n");
  // 7650 bytes of records, 13 + 4 for the last one and 1 for the end marker make 7668; the marker
  // is therefore at offset 7667 behind the header.
  EXPECT_EQ(fits.console, "Encoding sucessful! 7668 bytes used.\r\n");
  EXPECT_EQ(fits.output.size(), 8192u);
  EXPECT_EQ(fits.output[7 + 7667], 0x01);

  const Conversion over =
      Conversion::encode(lines_of(30, 251) + "99 " + std::string(14, 'x') + "\n");
  EXPECT_EQ(over.console, "Program is too long!\r\n");
  EXPECT_EQ(over.output.size(), 0u);
  EXPECT_EQ(over.status, 1);
}

// Line 70: goto and `count` numbers, each a blank and one digit that becomes three bytes.
std::string number_tokens(int count) {
  // The body is one byte for goto and four for each number, a blank and a three-byte token: 62
  // numbers give 249 bytes, 63 give 253.
  std::string line = "70 goto";
  for (int i = 0; i < count; ++i) line += " 1";
  return line + "\n";
}

TEST(EncodeListing, BodyLimitOnBothSides) {
  // A body may have 251 bytes, since with the four others the record's length then is 255, the
  // most its single byte holds. The limit applies to the encoded body: the line of 62 numbers is
  // far shorter as text.
  for (const std::string& line : {"10 " + std::string(251, 'x') + "\n", number_tokens(62)}) {
    SCOPED_TRACE(line);
    const Conversion fits = Conversion::encode(line);
    EXPECT_EQ(fits.status, 0);
    // The two records are 255 and 253 bytes long.
    EXPECT_GE(fits.output.at(7), 253);
  }

  for (const std::string& line : {"10 " + std::string(252, 'x') + "\n",
                                  "10 " + std::string(250, 'x') + " goto 1\n", number_tokens(63)}) {
    SCOPED_TRACE(line);
    // The good lines around the long one show that the message names the offending line, and that
    // a record already made is not written out.
    const Conversion over = Conversion::encode("5 print\n" + line + "20 end\n");
    EXPECT_EQ(over.console,
              line[0] == '7' ? "Line 70 is too long!\r\n" : "Line 10 is too long!\r\n");
    EXPECT_EQ(over.output.size(), 0u);
    EXPECT_EQ(over.status, 1);
  }
}

TEST(EncodeListing, LongLineIsReadWhole) {
  // 303 characters that come to 60 bytes: a line is never split into several.
  std::string line = "10 ";
  for (int i = 0; i < 60; ++i) line += "print";
  const Conversion run = Conversion::encode(line + "\n20 end\n");
  std::string body;
  for (int i = 0; i < 60; ++i) body += (i ? " 89" : "89");
  EXPECT_EQ(first_body(run), body);
  EXPECT_EQ(records_of(run).substr(records_of(run).size() - 14), "05 14 00 8D 0D");
}

// Lines far longer than the read buffer, and lines whose keywords, numbers and blanks fall on
// the edges of small pieces: the same image and message as the plain encoder gives.
TEST(EncodeListing, LinesInPiecesAgreeWithThePlainEncoder) {
  const std::string tabs(300, '\t');
  std::string keywords_on_edges = "10 ";
  // Zero to six letters before each keyword shift where it starts, so that piece edges fall at
  // varying places inside PRINT. The body comes to 40 codes and 115 letters, well within the
  // limit.
  for (int i = 0; i < 40; ++i) keywords_on_edges += std::string(i % 7, 'a') + "PRINT";
  const std::string rows[] = {
      "10 " + std::string(100000, 'x') + "\n20 END\n",
      std::string(100000, ' ') + "10 PRINT X\n",
      std::string(100000, ' ') + "\n10 PRINT X\n",
      "10 PRINT X" + std::string(100000, ' ') + "\n",
      // refused before the line number is known: the number comes behind the text's tabs
      " " + tabs + "5\n",
      " " + tabs + "\x0E5\n",
      "10 GOTO 1" + std::string(100000, 'x') + " PRINT X\n20 END",
      "10 GOTO " + std::string(100000, '9') + " X\n",
      "10 GOTO " + std::string(100000, '9'),
      "-" + std::string(100, '0') + "5 x\n",
      std::string(100, '9') + " x\n" + std::string(30000, '7'),
      keywords_on_edges + "\n",
      keywords_on_edges,
      "10 x" + std::string(1000, '\r') + "y\n",
      "10 " + std::string(250, 'x') + "GOTO 5\n",
      "10 " + std::string(248, 'x') + "GOTO 5\n",
      "10 " + std::string(251, 'x') + "\n",
      "10 " + std::string(251, 'x'),
      "10 gosub 1 2 3 4 5 6 7 8 9" + std::string(20000, ' ') + "0 1 2\n",
  };
  for (const std::string& listing : rows) {
    const ReferenceResult expected = reference_encode(listing, false);
    // Small pieces put an edge between nearly all characters; the last entry is the default size.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                    std::size_t{8}, std::size_t{64}, Reading{}.piece}) {
      // Only the start of the listing is traced, since some rows have 100000 characters.
      SCOPED_TRACE(hex(listing.substr(0, 40)) + " in pieces of " + std::to_string(piece));
      const Conversion run = Conversion::encode(listing, false, Conversion::kNoLimit, {piece});
      EXPECT_EQ(run.console, expected.console);
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole images.
      EXPECT_TRUE(run.output == expected.image) << "the images differ";
    }
  }
}

TEST(EncodeListing, TooLongLineReportsStoredLineNumber) {
  // The message gives the number as the record would hold it: 65546 - 65536 = 10.
  const Conversion run = Conversion::encode("65546 " + std::string(300, 'y') + "\n");
  EXPECT_EQ(run.console, "Line 10 is too long!\r\n");
}

// A byte that the decoder would read as a keyword or a number token cannot be stored as a
// character: the image would not give the listing back.
TEST(EncodeListing, RefusesBytesThatReadBackAsTokens) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\x0E"
  // followed directly by b would be read as one escape.
  for (const char* line : {"10 a\x0E"
                           "b\n",
                           "10 \x89\n", "10 ni\xF1o\n", "10 \x80",
                           // codes whose low bits are those of a keyword's first letter
                           "10 \x89"
                           "f\n",
                           "10 \x8E"
                           "ez\n",
                           // a byte-order mark behind the first blank: EF is the code of >=
                           "10 \xEF\xBB\xBF\n"}) {
    SCOPED_TRACE(hex(std::string_view(line)));
    const Conversion run = Conversion::encode(std::string("5 ok\n") + line);
    EXPECT_EQ(run.console, "Line 10 has a character that cannot be stored!\r\n");
    EXPECT_EQ(run.output.size(), 0u);
    EXPECT_EQ(run.status, 1);
  }
}

TEST(EncodeListing, OutputThatCannotBeStoredIsNotSuccess) {
  // The listing itself is fine, but the output takes only 100 of the image's 8192 bytes. The
  // status is 255, where a refused listing gives 1.
  const Conversion run = Conversion::encode("10 print\n", false, 100);
  EXPECT_EQ(run.console, "Error writing output file\r\n");
  EXPECT_EQ(run.status, 255);
}

}  // namespace
