// The decoder in memory: bodies, the checks, truncation, and output failures.
#include <gtest/gtest.h>

#include <string>

#include "image/keywords.h"
#include "tests/support/run.h"

namespace {

TEST(DecodeImage, WritesKeywordCodesAsText) {
  const Conversion run = Conversion::decode(ImageBuilder{}.line(20, "83 20 0E 0A 00").bytes());
  EXPECT_EQ(run.output_text(), "20  goto 10\r\n");
  EXPECT_EQ(run.console, "Decodeing sucessful!\r\n");
  EXPECT_EQ(run.status, 0);
}

constexpr struct {
  const char* name;
  const char* body;
  const char* line;
} kBodies[] = {
    {"held rows are raw, searched rows are text", "D8 9F 41 0E 34 02", "1  \xD8pointA564\r\n"},
    {"no blanks added around keywords", "82 61 F5 31 B2 0E 64 00", "1  ifa=1then100\r\n"},
    {"number token at its largest", "0E FF FF", "1  65535\r\n"},
    {"line feed in a body reaches the file as CR LF", "61 0A 62", "1  a\r\nb\r\n"},
    {"0x01 inside a body is a plain byte", "01 20 01", "1  \x01 \x01\r\n"},
    {"empty body", "", "1  \r\n"},
};

TEST(DecodeImage, Bodies) {
  for (const auto& c : kBodies) {
    SCOPED_TRACE(c.name);
    const Conversion run = Conversion::decode(ImageBuilder{}.line(1, c.body).bytes());
    EXPECT_EQ(hex(run.output_text()), hex(c.line));
    EXPECT_EQ(run.status, 0);
  }
}

// Every byte but the line end and the number token stands for a searched row's text, or
// for itself.
TEST(DecodeImage, EveryBodyByte) {
  for (int b = 0; b < 256; ++b) {
    if (b == 0x0D || b == 0x0E) continue;
    SCOPED_TRACE(b);
    std::string expected(1, static_cast<char>(b));
    for (std::size_t row = 0; row < 65; ++row) {
      if (kKeywords[row].code == b) expected = kKeywords[row].text;
    }
    if (b == 0x0A) expected = "\r\n";
    const Bytes body{static_cast<std::uint8_t>(b)};
    const Conversion run = Conversion::decode(ImageBuilder{}.line(7, hex(body)).bytes());
    EXPECT_EQ(hex(run.output_text()), hex("7  " + expected + "\r\n"));
  }
}

TEST(DecodeImage, EmptyProgram) {
  const Conversion run = Conversion::decode(ImageBuilder{}.bytes());
  EXPECT_EQ(run.output_text(), "");
  EXPECT_EQ(run.console, "Decodeing sucessful!\r\n");
}

// The records run to the end marker whatever the length says; what follows it is not read.
TEST(DecodeImage, LengthOnlyBoundsTheChecksum) {
  Bytes image = ImageBuilder{}.line(1, "89").line(2, "8D").covering(3).bytes();
  image[7 + 5 + 5 + 1] = 0x07;  // behind the end marker
  const Conversion run = Conversion::decode(image);
  EXPECT_EQ(run.output_text(), "1  print\r\n2  end\r\n");
  EXPECT_EQ(run.status, 0);
}

TEST(DecodeImage, ChecksumCountsReadsPastTheEndAsMinusOne) {
  // Length 3 over a file that ends after one covered byte: 0x01 - 1 - 1 = 0xFFFF.
  const Bytes image = unhex("42 46 30 FF FF 03 00 01");
  const Conversion run = Conversion::decode(image);
  EXPECT_EQ(run.console, "Decodeing sucessful!\r\n");
}

TEST(DecodeImage, ShortHeaderCountsAsNotKorvo) {
  for (const char* bytes : {"", "42", "41 46 30 01 00 01 00 01", "42 45"}) {
    SCOPED_TRACE(bytes);
    const Conversion run = Conversion::decode(unhex(bytes));
    EXPECT_EQ(run.console, "This is not a Korvo binary file!\r\n");
    EXPECT_EQ(run.output_text(), "");
    EXPECT_EQ(run.status, 1);
  }
}

// A file that ends inside the header, behind "BF", is an image cut short; with its version
// byte there, a wrong version is still reported as such.
TEST(DecodeImage, HeaderCutShort) {
  constexpr struct {
    const char* bytes;
    const char* console;
  } kCuts[] = {
      {"42 46", "This Korvo binary file is truncated!\r\n"},
      {"42 46 30 25 02 11", "This Korvo binary file is truncated!\r\n"},
      {"42 46 31",
       "This Korvo binary file is version 1! This decoder\r\n"
       "is version 0.  Please use the correct decoder.\r\n"},
  };
  for (const auto& c : kCuts) {
    SCOPED_TRACE(c.bytes);
    const Conversion run = Conversion::decode(unhex(c.bytes));
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.output_text(), "");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(DecodeImage, ChecksWrongVersionBeforeChecksum) {
  Bytes image = ImageBuilder{}.line(1, "89").bytes();
  image[2] = 'Z';
  image[3] ^= 0xFF;
  const Conversion run = Conversion::decode(image);
  EXPECT_EQ(run.console,
            "This Korvo binary file is version Z! This decoder\r\n"
            "is version 0.  Please use the correct decoder.\r\n");
  EXPECT_EQ(run.status, 1);
}

// Cut at every byte before the end marker, the image gives the truncation message and a
// prefix of the full listing: an unfinished line as far as it got, and nothing of a number
// token that was cut short.
TEST(DecodeImage, TruncatedAtEveryPoint) {
  const ImageBuilder builder =
      ImageBuilder{}.line(10, "89 20 78").line(300, "83 20 0E 2C 01 3A 8D").covering(0);
  const Bytes image = builder.bytes();
  const std::string full = "10  print x\r\n300  goto 300:end\r\n";
  const std::size_t end_marker = 7 + builder.covered().size() - 1;
  ASSERT_EQ(Conversion::decode(image).output_text(), full);

  const std::string at[] = {"",
                            "",
                            "",
                            "10  ",
                            "10  print",
                            "10  print ",
                            "10  print x",
                            "10  print x\r\n",
                            "10  print x\r\n",
                            "10  print x\r\n",
                            "10  print x\r\n300  ",
                            "10  print x\r\n300  goto",
                            "10  print x\r\n300  goto ",
                            "10  print x\r\n300  goto ",
                            "10  print x\r\n300  goto ",
                            "10  print x\r\n300  goto 300",
                            "10  print x\r\n300  goto 300:",
                            "10  print x\r\n300  goto 300:end",
                            "10  print x\r\n300  goto 300:end\r\n"};
  ASSERT_EQ(std::size(at), end_marker - 7 + 1);
  for (std::size_t cut = 7; cut <= end_marker; ++cut) {
    SCOPED_TRACE(cut);
    const Conversion run =
        Conversion::decode(Bytes(image.begin(), image.begin() + static_cast<long>(cut)));
    EXPECT_EQ(run.console, "This Korvo binary file is truncated!\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output_text(), at[cut - 7]);
    EXPECT_TRUE(full.starts_with(run.output_text()));
  }
}

TEST(DecodeImage, OutputThatCannotBeStoredIsNotSuccess) {
  ImageBuilder builder;
  for (std::uint16_t n = 0; n < 600; ++n) builder.line(n, "89 20 78");
  const Conversion run = Conversion::decode(builder.bytes(), 100);
  EXPECT_EQ(run.console, "Error writing output file\r\n");
  EXPECT_EQ(run.status, 255);
}

}  // namespace
