// The header fields in file order.
#include "image/header.h"

namespace {

void read_u8(Stream& in, std::uint8_t& field) {
  if (const int byte = in.get(); byte != kEof) field = static_cast<std::uint8_t>(byte);
}

void read_u16(Stream& in, std::uint16_t& field) {
  const int low = in.get();
  const int high = in.get();
  if (high != kEof)
    field = read_u16le(static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high));
}

}  // namespace

void read_header(Stream& in, ImageHeader& header) {
  read_u8(in, header.magic[0]);
  read_u8(in, header.magic[1]);
  read_u8(in, header.version);
  read_u16(in, header.checksum);
  read_u16(in, header.length);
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
