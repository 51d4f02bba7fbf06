// The header fields, through their table.
#include "image/header.h"

// Converts header fields between ImageHeader and their stored bytes, each value travelling as 16
// bits. read_header and header_bytes walk kHeaderFields and cast the row index to HeaderField, so
// rows and enumerators must keep the same order. set_field and field_value then pick the member.
std::uint16_t field_value(const ImageHeader& header, HeaderField field) {
  switch (field) {
    case HeaderField::kMagicField:
      return read_u16le(header.magic[0], header.magic[1]);
    case HeaderField::kVersionField:
      return header.version;
    case HeaderField::kChecksumField:
      return header.checksum;
    case HeaderField::kLengthField:
      return header.length;
  }
  return 0;
}

namespace {

// Sets a field from its value as stored.
void set_field(ImageHeader& header, HeaderField field, std::uint16_t value) {
  const auto low = static_cast<std::uint8_t>(value & 0xFF);
  switch (field) {
    case HeaderField::kMagicField:
      // Mirrors field_value: 'B', 'F' (0x42, 0x46) travel as 0x4642, so the low byte goes first.
      header.magic = {low, static_cast<std::uint8_t>(value >> 8)};
      break;
    case HeaderField::kVersionField:
      header.version = low;
      break;
    case HeaderField::kChecksumField:
      header.checksum = value;
      break;
    case HeaderField::kLengthField:
      header.length = value;
      break;
  }
}

}  // namespace

void read_header(std::span<const std::uint8_t> bytes, ImageHeader& header) {
  for (std::size_t i = 0; i < kHeaderFields.size(); ++i) {
    const HeaderFieldPlace& place = kHeaderFields[i];
    // Rows ascend by offset, so nothing after the first misfit can fit: four bytes set magic and
    // version, but not the checksum, which ends at 5.
    if (place.end() > bytes.size()) break;
    const std::uint8_t* const at = &bytes[place.offset];
    // With three bytes, at[1] for the version would lie past the end, hence the size test.
    set_field(header, static_cast<HeaderField>(i),
              place.size > 1 ? read_u16le(at[0], at[1]) : at[0]);
  }
}

std::array<std::uint8_t, kHeaderSize> header_bytes(const ImageHeader& header) {
  std::array<std::uint8_t, kHeaderSize> bytes{};
  for (std::size_t i = 0; i < kHeaderFields.size(); ++i) {
    const HeaderFieldPlace& place = kHeaderFields[i];
    const std::uint16_t value = field_value(header, static_cast<HeaderField>(i));
    bytes[place.offset] = static_cast<std::uint8_t>(value & 0xFF);
    if (place.size > 1) bytes[place.offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  return bytes;
}

std::uint16_t checksum_of(std::span<const std::uint8_t> bytes) {
  // Summed in 16 bits, which is all the checksum keeps: the compiler adds many bytes at once.
  std::uint16_t sum = 0;
  // The sum is computed as int and the cast wraps it: 0xFFFF + 2 becomes 1.
  for (const std::uint8_t byte : bytes) sum = static_cast<std::uint16_t>(sum + byte);
  return sum;
}
