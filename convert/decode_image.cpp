// decode_image: a program image to a listing, one text line per line record.
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "convert/convert.h"
#include "driver/messages.h"
#include "driver/state.h"
#include "image/header.h"
#include "image/keywords.h"
#include "platform/console.h"

namespace {

// Collects the listing in blocks, so that the output stream is called once per block rather
// than once per keyword or character.
class ListingWriter {
 public:
  explicit ListingWriter(Stream& out) : out_(out) {}

  void byte(std::uint8_t b) {
    make_room();
    buffer_[used_++] = b;
  }
  void text(std::string_view s) {
    make_room();
    for (const char c : s) buffer_[used_++] = static_cast<std::uint8_t>(c);
  }
  void number(std::uint16_t n) {
    make_room();
    char* const at = reinterpret_cast<char*>(buffer_.data() + used_);
    used_ += static_cast<std::size_t>(std::to_chars(at, at + kRoom, n).ptr - at);
  }
  /// False once the output has failed: nothing more is worth writing.
  bool flush() {
    out_.write(std::span(buffer_.data(), used_));
    used_ = 0;
    return !out_.failed();
  }
  bool failed() const { return out_.failed(); }

 private:
  // Every piece is shorter than this: a keyword, a number, two blanks, one byte.
  static constexpr std::size_t kRoom = 16;
  void make_room() {
    if (buffer_.size() - used_ < kRoom) flush();
  }

  Stream& out_;
  std::size_t used_ = 0;
  std::array<std::uint8_t, 4096> buffer_{};
};

// The sum of the `count` bytes from the current position; a read past the end adds -1.
std::uint16_t sum_covered_bytes(Stream& in, std::size_t count) {
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += in.get();
  return static_cast<std::uint16_t>(sum);
}

// Reads a 16-bit value, low byte first; -1 when the stream ends first.
std::int32_t read_u16(Stream& in) {
  const int low = in.get();
  if (low == kEof) return kEof;
  const int high = in.get();
  if (high == kEof) return kEof;
  return read_u16le(static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high));
}

// Writes the records up to the end marker; false when the image ends before it.
bool write_records(Stream& in, ListingWriter& out) {
  for (;;) {
    // 0x01 where a record would start is the end marker: no record is shorter than five
    // bytes. Otherwise this is the record length, which the listing does not need.
    const int first = in.get();
    if (first == kEof) return false;
    if (first == kEndMarker) return true;

    const std::int32_t line_number = read_u16(in);
    if (line_number == kEof) return false;
    out.number(static_cast<std::uint16_t>(line_number));
    out.text("  ");

    for (int byte = in.get(); byte != kLineEnd; byte = in.get()) {
      if (byte == kEof) return false;
      if (byte == kNumberToken) {
        const std::int32_t n = read_u16(in);
        if (n == kEof) return false;  // a number cut short writes nothing
        out.number(static_cast<std::uint16_t>(n));
      } else if (const auto keyword = keyword_text(static_cast<std::uint8_t>(byte))) {
        out.text(*keyword);
      } else {
        out.byte(static_cast<std::uint8_t>(byte));
      }
    }
    out.byte('\n');
    if (out.failed()) return true;  // the driver reports the output that was not stored
  }
}

}  // namespace

void decode_image() {
  Stream& in = *g_input;
  in.seek(0, Origin::kEnd);
  const std::int64_t file_size = in.tell();
  in.seek(0, Origin::kStart);
  // An ssc header is known by the file size alone, and skipped unread.
  if (file_size >= 0 && static_cast<std::uint64_t>(file_size) % kImageSize == kSscHeaderSize) {
    in.seek(kSscHeaderSize, Origin::kStart);
  }

  read_header(in, g_header);
  g_header.length &= kLengthMask;  // the autorun flag plays no part in decoding
  if (g_header.magic != kMagic) {
    fail(kNotKorvo);
    return;
  }
  if (g_header.version != kFormatVersion) {
    fail_text(format_text(kOtherVersion, g_header.version, kFormatVersion));
    return;
  }
  // The length only bounds the checksum; the records run to the end marker, whatever it says.
  const std::int64_t records_start = in.tell();
  const std::uint16_t sum = sum_covered_bytes(in, g_header.length);
  in.seek(records_start, Origin::kStart);
  if (sum != g_header.checksum) {
    fail(kBadChecksum);
    return;
  }

  ListingWriter out(*g_output);
  const bool complete = write_records(in, out);
  if (!out.flush()) return;
  if (complete) {
    succeed(kDecodingSucceeded);
  } else {
    fail(kTruncated);
  }
}
