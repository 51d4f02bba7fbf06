// The header fields in file order.
#include "image/header.h"

namespace {

// Each returns the number of bytes the stream held for the field.
std::size_t read_u8(Stream& in, std::uint8_t& field) {
  const int byte = in.get();
  if (byte == kEof) return 0;
  field = static_cast<std::uint8_t>(byte);
  return 1;
}

std::size_t read_u16(Stream& in, std::uint16_t& field) {
  const int low = in.get();
  if (low == kEof) return 0;
  const int high = in.get();
  if (high == kEof) return 1;
  field = read_u16le(static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high));
  return 2;
}

}  // namespace

std::size_t read_header(Stream& in, ImageHeader& header) {
  std::size_t held = read_u8(in, header.magic[0]);
  held += read_u8(in, header.magic[1]);
  held += read_u8(in, header.version);
  held += read_u16(in, header.checksum);
  return held + read_u16(in, header.length);
}

std::array<std::uint8_t, kHeaderSize> header_bytes(const ImageHeader& header) {
  std::array<std::uint8_t, kHeaderSize> bytes{};
  bytes[0] = header.magic[0];
  bytes[1] = header.magic[1];
  bytes[2] = header.version;
  put_u16le(header.checksum, &bytes[3]);
  put_u16le(header.length, &bytes[5]);
  return bytes;
}

std::uint16_t checksum_of(std::span<const std::uint8_t> bytes) {
  // Summed in 16 bits, which is all the checksum keeps: the compiler adds many bytes at once.
  std::uint16_t sum = 0;
  for (const std::uint8_t byte : bytes) sum = static_cast<std::uint16_t>(sum + byte);
  return sum;
}
