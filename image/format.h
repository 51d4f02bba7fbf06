// The layout of a Korvo program image: sizes, marker bytes, the header and the line record.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kImageSize = 8192;     // every image, header and fill included
inline constexpr std::size_t kSscHeaderSize = 512;  // recognised by the file size alone
inline constexpr std::size_t kHeaderSize = 7;       // magic, version, checksum, length
inline constexpr std::array<std::uint8_t, 2> kMagic{'B', 'F'};
inline constexpr char kFormatVersion = '0';
inline constexpr std::uint16_t kAutorunFlag = 0x8000;  // bit 15 of the length field
inline constexpr std::uint16_t kLengthMask = 0x7FFF;   // bits 0 to 14: the covered bytes
inline constexpr std::uint8_t kEndMarker = 0x01;       // where a record would start
inline constexpr std::uint8_t kLineEnd = 0x0D;         // ends every record's body
inline constexpr std::uint8_t kNumberToken = 0x0E;     // then a 16-bit number, low byte first
inline constexpr std::uint16_t kLargestLineNumber = 65535;

// Behind the header up to the image's end: the records, the end marker and the fill. Nothing
// behind it belongs to the image, however long the file.
inline constexpr std::size_t kRecordSpace = kImageSize - kHeaderSize;

/// A file of `file_size` bytes begins with an ssc header: it is known by the size alone.
constexpr bool has_ssc_header(std::uint64_t file_size) {
  return file_size % kImageSize == kSscHeaderSize;
}

/// Where the image (its magic) starts in a file of `file_size` bytes: behind an ssc header or
/// at the start. It ends kImageSize bytes on.
constexpr std::size_t image_start(std::uint64_t file_size) {
  return has_ssc_header(file_size) ? kSscHeaderSize : 0;
}

// A record is its length byte, the line number, the body and the line end: body + 4.
inline constexpr std::size_t kRecordOverhead = 4;
// The longest body whose record length still fits its byte and never reads as the end marker.
inline constexpr std::size_t kMaxBodySize = 251;
// Record bodies may take this much of the image; the record overheads come on top.
inline constexpr std::size_t kProgramLimit = 7663;
// The limit, the overhead of the line that reaches it, and the end marker: 7668.
inline constexpr std::size_t kProgramBufferSize = kProgramLimit + kRecordOverhead + 1;
static_assert(kHeaderSize + kProgramBufferSize + 1 <= kImageSize);

/// The first seven bytes of an image, in memory; read and written field by field.
struct ImageHeader {
  std::array<std::uint8_t, 2> magic{};
  std::uint8_t version = 0;
  std::uint16_t checksum = 0;  // the covered bytes summed modulo 65536
  std::uint16_t length = 0;    // the covered bytes (records and end marker), plus kAutorunFlag
};

/// One program line as the image stores it: length byte, line number, body, line end.
struct LineRecord {
  // Counts itself, the line number and the line end: body + kRecordOverhead.
  std::uint8_t record_length = 0;
  std::uint16_t line_number = 0;
  std::span<const std::uint8_t> body;
};

inline constexpr std::uint16_t read_u16le(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::uint16_t>(low | (high << 8));
}

inline constexpr void put_u16le(std::uint16_t value, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(value & 0xFF);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

/// Writes `record` at `out` as the image stores it and returns its size, record_length.
inline std::size_t put_record(const LineRecord& record, std::uint8_t* out) {
  out[0] = record.record_length;
  put_u16le(record.line_number, out + 1);
  std::copy(record.body.begin(), record.body.end(), out + 3);
  out[3 + record.body.size()] = kLineEnd;
  return record.record_length;
}
