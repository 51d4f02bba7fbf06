// The header field table, and reading and writing the header through it.
#include "image/header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>

namespace {

TEST(Header, FieldsLieEndToEndOverTheHeader) {
  std::size_t at = 0;
  for (const HeaderFieldPlace& field : kHeaderFields) {
    // `at` is the end of the field before, so a gap, an overlap or a row out of order fails here:
    // the magic ends at 2, where the version must start.
    EXPECT_EQ(field.offset, at) << field.name;
    at = field.end();
  }
  EXPECT_EQ(at, kHeaderSize);
  EXPECT_EQ(kVersionEnd, 3u);
}

TEST(Header, WrittenAndReadBack) {
  const ImageHeader header{.magic = kMagic, .version = '0', .checksum = 0x1234, .length = 0x8009};
  const std::array<std::uint8_t, kHeaderSize> bytes = header_bytes(header);
  // Two-byte values lie low byte first: 0x1234 becomes 0x34, 0x12.
  EXPECT_EQ(bytes, (std::array<std::uint8_t, kHeaderSize>{'B', 'F', '0', 0x34, 0x12, 0x09, 0x80}));
  ImageHeader read{};
  read_header(bytes, read);
  EXPECT_EQ(header_bytes(read), bytes);
  // The shift binds before the or, giving 0x4642.
  EXPECT_EQ(field_value(read, HeaderField::kMagicField), 'B' | 'F' << 8);
  EXPECT_EQ(field_value(read, HeaderField::kLengthField), 0x8009);
}

// A field that the bytes do not hold whole keeps its value.
TEST(Header, ReadsOnlyWholeFields) {
  const std::array<std::uint8_t, 4> bytes{'B', 'F', '0', 0x34};
  ImageHeader read{.checksum = 7};
  read_header(std::span(bytes).first(1), read);
  EXPECT_EQ(read.magic, (std::array<std::uint8_t, 2>{0, 0}));
  // Four bytes end inside the checksum at offsets 3 and 4, so its 7 stays and 0x34 is not taken as
  // a low half.
  read_header(bytes, read);
  EXPECT_EQ(read.magic, kMagic);
  EXPECT_EQ(read.version, '0');
  EXPECT_EQ(read.checksum, 7);
}

}  // namespace
