// Reading and writing the seven header bytes, field by field, and the checksum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/format.h"
#include "platform/stream.h"

/// Reads magic, version, checksum and length in that order; a field that the stream is too
/// short to fill keeps the value it had. Returns how many of the seven bytes the stream held.
std::size_t read_header(Stream& in, ImageHeader& header);

/// The header as the image stores it, 16-bit fields low byte first.
std::array<std::uint8_t, kHeaderSize> header_bytes(const ImageHeader& header);

/// The sum of `bytes` modulo 65536.
std::uint16_t checksum_of(std::span<const std::uint8_t> bytes);
