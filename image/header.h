// The seven header bytes: their fields, read and written by one table, and the checksum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "image/format.h"

/// The header's fields, in file order.
enum class HeaderField : std::uint8_t { kMagicField, kVersionField, kChecksumField, kLengthField };

struct HeaderFieldPlace {
  std::string_view name;  // as a front end names it
  std::size_t offset = 0;
  std::size_t size = 0;  // 16-bit fields are stored low byte first
  constexpr std::size_t end() const { return offset + size; }
};

inline constexpr std::array<HeaderFieldPlace, 4> kHeaderFields{{
    {"magic", 0, kMagic.size()},
    {"version", 2, 1},
    {"checksum", 3, 2},
    {"length", 5, 2},
}};
static_assert(kHeaderFields.back().end() == kHeaderSize);

constexpr const HeaderFieldPlace& place_of(HeaderField field) {
  return kHeaderFields[static_cast<std::size_t>(field)];
}

/// A file that ends before this, behind a good magic, lacks the version byte.
inline constexpr std::size_t kVersionEnd = place_of(HeaderField::kVersionField).end();

/// A field's value as stored: the magic's first byte in the low byte.
std::uint16_t field_value(const ImageHeader& header, HeaderField field);

/// Fills the fields in file order from the first bytes of `bytes`; a field that they are too
/// short to hold whole keeps the value it had.
void read_header(std::span<const std::uint8_t> bytes, ImageHeader& header);

/// The header as the image stores it.
std::array<std::uint8_t, kHeaderSize> header_bytes(const ImageHeader& header);

/// The sum of `bytes` modulo 65536.
std::uint16_t checksum_of(std::span<const std::uint8_t> bytes);
