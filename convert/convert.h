// The two conversions. Each reads g_input, writes g_output, fills g_header, and reports its
// outcome on the console; neither opens, closes or replaces a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "image/format.h"
#include "image/keywords.h"

/// Operation t: a program image (with or without an ssc header in front) to a listing.
void decode_image();
/// Operation b: a listing to an 8192-byte program image, autorun when g_autorun is set.
void encode_listing();

/// The listing of the records that a damaged image holds, for mending it: read as decode_image()
/// reads them, but on past a checksum that does not match, up to the end marker or the cut;
/// its lines end in line feeds alone. Empty where no record can be read (no magic, another
/// version, a header cut short). Nothing is reported, and the program's header is left alone.
std::vector<std::uint8_t> salvage_listing(std::span<const std::uint8_t> image);

/// The most bytes that decode_image writes for one image, CR LF line ends included: 57281.
///
/// Of the record space behind the header, the three bytes that begin a record (the length
/// byte and the line number) give at most seven, "65535  "; a body byte at most the longest
/// keyword text ("restore"; a line feed gives CR LF); a number token's three bytes at most five
/// digits; a line end gives CR LF, and the end marker nothing. So a line end and the three
/// bytes of the next record give less than four keyword codes, and the most comes from one
/// record whose body of keyword codes runs to the image's end: a truncated image, whose
/// partial listing is kept up to the last byte of the image. An image with an end marker
/// gives less, spending two of those bytes on a line end and the end marker.
inline constexpr std::size_t kLongestListing = [] {
  constexpr std::size_t kCrLf = 2;
  constexpr std::size_t kDigits = std::numeric_limits<std::uint16_t>::digits10 + 1;
  constexpr std::size_t kLineStart = kDigits + 2;            // the number and two blanks
  constexpr std::size_t kRecordStart = kRecordOverhead - 1;  // all but the line end
  static_assert(kCrLf <= kLongestKeyword);                   // a line feed in a body
  static_assert(kDigits <= 3 * kLongestKeyword);             // a number token's bytes
  static_assert(kCrLf + kLineStart <= (1 + kRecordStart) * kLongestKeyword);  // a new record
  return kLineStart + (kRecordSpace - kRecordStart) * kLongestKeyword;
}();
