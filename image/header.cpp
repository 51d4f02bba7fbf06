// The header fields in file order.
#include "image/header.h"

void read_header(std::span<const std::uint8_t> bytes, ImageHeader& header) {
  const std::size_t held = bytes.size();
  if (held > 0) header.magic[0] = bytes[0];
  if (held > 1) header.magic[1] = bytes[1];
  if (held > 2) header.version = bytes[2];
  if (held > 4) header.checksum = read_u16le(bytes[3], bytes[4]);
  if (held > 6) header.length = read_u16le(bytes[5], bytes[6]);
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
