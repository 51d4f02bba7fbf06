// The decoder in memory: bodies, the checks, truncation, and output failures.
#include <gtest/gtest.h>

#include <string>

#include "convert/convert.h"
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

// Records of ten bytes, lines 1 to `count`: "N  print xxxx".
ImageBuilder lines_of_ten(int count) {
  ImageBuilder builder;
  for (int n = 1; n <= count; ++n) builder.line(static_cast<std::uint16_t>(n), "89 20 78 78 78 78");
  return builder;
}
std::string listing_of_ten(int count) {
  std::string listing;
  for (int n = 1; n <= count; ++n) listing += std::to_string(n) + "  print xxxx\r\n";
  return listing;
}
Bytes behind_an_ssc_header(const Bytes& file) {
  Bytes with_header(512, 0xAA);
  with_header.insert(with_header.end(), file.begin(), file.end());
  return with_header;
}

// A file, and what decoding it prints and writes.
struct FileCase {
  const char* name;
  Bytes file;
  std::string console;
  std::string listing;
};

// The image ends where its 8192 bytes end, counted from the magic, whatever follows in the
// file: the records stop there as at the end of a file, the record cut by it listed as far as
// it goes. The files are 16384 bytes long, or 16896 behind an ssc header.
TEST(DecodeImage, RecordsEndWithTheImage) {
  // 818 records fill 8180 of the 8185 bytes behind the header, the 819th begins in the last 5.
  const Bytes run_on = lines_of_ten(900).covering(0).bytes_running_on(16384);
  // 818 records, then one of 14 bytes: the end marker is the image's last byte.
  const Bytes marker_last = lines_of_ten(817)
                                .line(818, "89 20 78 78 78 78 78 78 78 78")
                                .covering(0)
                                .bytes_running_on(16384);
  // 818 records, then one of 5 bytes that ends at the image's last byte: the end marker is the
  // file's next byte.
  const Bytes marker_behind = lines_of_ten(818).line(819, "78").covering(0).bytes_running_on(16384);
  const std::string truncated = "This Korvo binary file is truncated!\r\n";
  const std::string decoded = "Decodeing sucessful!\r\n";
  const FileCase kCases[] = {
      {"records run on behind the image", run_on, truncated, listing_of_ten(818) + "819  print "},
      {"... behind an ssc header", behind_an_ssc_header(run_on), truncated,
       listing_of_ten(818) + "819  print "},
      {"end marker at the image's last byte", marker_last, decoded,
       listing_of_ten(817) + "818  print xxxxxxxx\r\n"},
      {"... behind an ssc header", behind_an_ssc_header(marker_last), decoded,
       listing_of_ten(817) + "818  print xxxxxxxx\r\n"},
      {"end marker just behind the image", marker_behind, truncated,
       listing_of_ten(818) + "819  x\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Conversion run = Conversion::decode(c.file);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.status, c.console == decoded ? 0 : 1);
    EXPECT_TRUE(run.keep_output);
    EXPECT_EQ(run.output_text(), c.listing);
  }
}

// A length that covers bytes behind the image: they are not read, and count -1 each, as bytes
// past the end of a file do. The image is followed by 8192 bytes of 0x05.
TEST(DecodeImage, ChecksumStopsAtTheImagesEnd) {
  const ImageBuilder builder = ImageBuilder{}.line(1, "89").covering(0x7FFF);
  const Bytes image = builder.bytes();
  std::uint32_t in_image = 0;
  for (std::size_t i = 7; i < image.size(); ++i) in_image += image[i];
  const auto past_the_image = static_cast<std::uint16_t>(in_image - (0x7FFF - 8185));
  const auto behind_summed = static_cast<std::uint16_t>(in_image + 8192 * 5 - (0x7FFF - 16377));
  const auto with_checksum = [&](std::uint16_t sum, bool ssc_header) {
    Bytes file = image;
    file[3] = static_cast<std::uint8_t>(sum & 0xFF);
    file[4] = static_cast<std::uint8_t>(sum >> 8);
    file.insert(file.end(), 8192, 0x05);
    return ssc_header ? behind_an_ssc_header(file) : file;
  };
  const std::string decoded = "Decodeing sucessful!\r\n";
  const std::string bad_crc = "This Korvo binary file has a bad CRC!\r\n";
  const FileCase kCases[] = {
      {"bytes behind the image count -1", with_checksum(past_the_image, false), decoded,
       "1  print\r\n"},
      {"... behind an ssc header", with_checksum(past_the_image, true), decoded, "1  print\r\n"},
      {"bytes behind the image summed", with_checksum(behind_summed, false), bad_crc, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Conversion run = Conversion::decode(c.file);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.output_text(), c.listing);
  }
}

// The longest listing: one record whose body of keyword codes of the longest text runs to the
// image's end, truncated there.
TEST(DecodeImage, LongestListing) {
  const Bytes image = longest_listing_image();
  std::string listing = "65535  ";
  for (std::size_t i = 10; i < image.size(); ++i) listing += *keyword_text(image[i]);
  for (const Bytes& file : {image, behind_an_ssc_header(image)}) {
    SCOPED_TRACE(file.size());
    const Conversion run = Conversion::decode(file);
    EXPECT_EQ(run.console, "This Korvo binary file is truncated!\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.keep_output);
    EXPECT_EQ(run.output.size(), kLongestListing);
    EXPECT_EQ(run.output_text(), listing);
  }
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

// The salvage of a damaged image: its records as the decoder reads them, on past a checksum that
// does not match; nothing where no record can be read.
TEST(SalvageListing, ReadsPastABadChecksum) {
  Bytes image = ImageBuilder().line(10, "89 20 22 48 49 22").line(20, "83 0E 0A 00").bytes();
  const std::string whole = "10  print \"HI\"\n20  goto10\n";
  EXPECT_EQ(text_of(salvage_listing(image)), whole);
  image[3] ^= 0x01;  // the checksum, one bit flipped: refused by the decoder
  ASSERT_NE(Conversion::decode(image).status, 0);
  EXPECT_EQ(text_of(salvage_listing(image)), whole);
  // A length that covers too little or too much: the records are read all the same.
  Bytes covers_less = ImageBuilder().line(10, "89").covering(3).bytes();
  EXPECT_EQ(text_of(salvage_listing(covers_less)), "10  print\n");
  // Cut short inside the second record: the first, and the second's start.
  image.resize(7 + 10 + 4);
  EXPECT_EQ(text_of(salvage_listing(image)), "10  print \"HI\"\n20  goto");
  // No record to read.
  Bytes not_korvo = image;
  not_korvo[0] = 'X';
  EXPECT_TRUE(salvage_listing(not_korvo).empty());
  EXPECT_TRUE(salvage_listing(Bytes{'B', 'F'}).empty());
}
