// Reading and writing the seven header bytes, field by field, and the checksum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/format.h"

/// Fills magic, version, checksum and length in that order from the first bytes of `bytes`; a
/// field that they are too short to fill keeps the value it had.
void read_header(std::span<const std::uint8_t> bytes, ImageHeader& header);

/// The header as the image stores it, 16-bit fields low byte first.
std::array<std::uint8_t, kHeaderSize> header_bytes(const ImageHeader& header);

/// The sum of `bytes` modulo 65536.
std::uint16_t checksum_of(std::span<const std::uint8_t> bytes);
