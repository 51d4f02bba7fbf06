// The walk over an image file, as the decoder takes it: the ssc header, the header fields, the
// version, the checksum, the records with their number tokens, the end marker, and the end of
// the file or of the image where it cuts them short. The walk reports what it meets to a
// listener, a template parameter: the decoder's writes the listing, the breakdown's records
// the file's items. Nothing behind the image's 8192 bytes is read.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/format.h"
#include "image/header.h"
#include "platform/console.h"
#include "platform/stream.h"

enum class ImageOutcome : std::uint8_t {
  kNotKorvo,      // no magic
  kHeaderCut,     // the file ends inside the header, behind the magic
  kOtherVersion,  // another format version
  kBadChecksum,
  kTruncated,  // the file, or the image's 8192 bytes, end before the end marker
  kComplete,   // the end marker was reached
};

/// What the command line prints for the walk's outcome; `version`: the image's version byte.
FixedLine outcome_text(ImageOutcome outcome, std::uint8_t version);

// The line end and the number token are neighbours, so one comparison finds both.
static_assert(kNumberToken == kLineEnd + 1);
constexpr bool ends_run(std::uint8_t byte) {
  return static_cast<std::uint8_t>(byte - kLineEnd) <= 1;
}

namespace image_walk {

// The sum of the `count` bytes from the next one on; each byte that is not read adds -1: one
// past the end of the file, or behind the image's end, which is not read at all. A read that
// fails ends the sum too.
inline std::uint16_t sum_covered_bytes(InputStream& in, std::size_t count) {
  const std::size_t in_image = std::min(count, kRecordSpace);
  std::uint32_t sum = 0;
  std::size_t taken = 0;
  while (taken < in_image) {
    const std::span<const std::uint8_t> block = in.take(in_image - taken);
    if (block.empty()) break;
    sum += checksum_of(block);
    taken += block.size();
  }
  return static_cast<std::uint16_t>(sum - (count - taken));
}

// The records from the stream's position, file offset `at`, up to the end marker; false when
// the file or the image ends before it. The bytes are taken a block at a time and looked at
// through local pointers: a call or a reload per byte would cost more than the decoding.
template <typename Listener>
bool walk_records(InputStream& in, std::size_t at, Listener& listener) {
  const std::uint8_t* block = nullptr;  // the block taken last, at file offset `at`
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
  std::size_t image_left = kRecordSpace;  // the image's bytes not yet taken
  // Makes bytes ready in [next, end); false at the end of the input or of the image.
  const auto ready = [&] {
    if (next != end) return true;
    if (image_left == 0) return false;
    const std::span<const std::uint8_t> taken = in.take(image_left);  // all that is ready of it
    image_left -= taken.size();
    at += static_cast<std::size_t>(end - block);
    block = next = taken.data();
    end = next + taken.size();
    return !taken.empty();
  };
  const auto offset = [&](const std::uint8_t* byte) {
    return at + static_cast<std::size_t>(byte - block);
  };
  // A 16-bit value, low byte first; -1 when the input ends first.
  const auto get_u16 = [&]() -> std::int32_t {
    if (!ready()) return kEof;
    const std::uint8_t low = *next++;
    if (!ready()) return kEof;
    return read_u16le(low, *next++);
  };

  for (;;) {
    // 0x01 where a record would start is the end marker: no record is shorter than five
    // bytes. Otherwise this is the record length, which the listing does not need.
    if (!ready()) return false;
    const std::size_t record_at = offset(next);
    const std::uint8_t first = *next++;
    if (first == kEndMarker) {
      listener.end_marker(record_at);
      return true;
    }
    listener.record(record_at, first);
    const std::int32_t line_number = get_u16();
    if (line_number == kEof) {
      listener.cut_short(record_at + 1);
      return false;
    }
    listener.line_number(record_at + 1, static_cast<std::uint16_t>(line_number));
    for (;;) {
      if (!ready()) return false;
      next = listener.body(next, end, offset(next));
      if (next == end || !ends_run(*next)) continue;
      const std::size_t token_at = offset(next);
      if (*next++ == kLineEnd) {
        if (!listener.line_end(token_at)) return true;
        break;
      }
      const std::int32_t n = get_u16();
      if (n == kEof) {
        listener.cut_short(token_at);  // a number cut short gives nothing
        return false;
      }
      listener.number(token_at, static_cast<std::uint16_t>(n));
    }
  }
}

}  // namespace image_walk

/// Walks the image file that `in` reads, from its start, and reports to `listener`, in file
/// order (offsets count bytes from the start of the file):
///   ssc_header(size)                  an ssc header, skipped unread
///   header(header, held, last)        the header bytes the file holds (up to kHeaderSize), read
///                                     into `header`, and the last field the walk looks at: the
///                                     magic where it is wrong, the version where it is another,
///                                     else the length
///   checksum(computed)                the covered bytes summed, for a whole header
///   record(at, length_byte)           a record begins
///   line_number(at, number)
///   body(next, end, at) -> stop       takes the body bytes from `next` on and returns where it
///                                     stopped: at the first line end or number token, at `end`,
///                                     or before
///   number(at, value)                 a number token's three bytes
///   line_end(at) -> go_on             the record ends; false stops the walk
///   end_marker(at)
///   cut_short(at)                     a field or token that the end of the file or of the
///                                     image cuts short; the walk stops there
/// A listener whose `kWalksBadChecksum` is true hears the records of an image with a bad
/// checksum too. A read that fails stops the walk; the stream tells it from an end.
template <typename Listener>
ImageOutcome walk_image(InputStream& in, Listener& listener) {
  in.seek(0, Origin::kEnd);
  const std::int64_t file_size = in.tell();
  // An ssc header is known by the file size alone, and skipped unread.
  const std::size_t start = file_size >= 0 ? image_start(static_cast<std::uint64_t>(file_size)) : 0;
  if (start != 0) listener.ssc_header(start);
  in.seek(static_cast<std::int64_t>(start), Origin::kStart);

  // A file may end inside the header: the bytes it holds are counted.
  std::array<std::uint8_t, kHeaderSize> bytes{};
  std::size_t held = 0;
  while (held < bytes.size()) {
    const int byte = in.get();
    if (byte == kEof) break;
    bytes[held++] = static_cast<std::uint8_t>(byte);
  }
  if (in.read_failed()) return ImageOutcome::kTruncated;
  ImageHeader header{};
  read_header(std::span(bytes).first(held), header);
  if (header.magic != kMagic) {
    listener.header(header, held, HeaderField::kMagicField);
    return ImageOutcome::kNotKorvo;
  }
  // A file that ends inside the header, behind a good magic, is an image cut short: a missing
  // version byte is not another version.
  if (held >= kVersionEnd && header.version != kFormatVersion) {
    listener.header(header, held, HeaderField::kVersionField);
    return ImageOutcome::kOtherVersion;
  }
  listener.header(header, held, HeaderField::kLengthField);
  if (held < kHeaderSize) return ImageOutcome::kHeaderCut;

  // The length only bounds the checksum; the records run to the end marker, whatever it says,
  // and the image's end cuts them short as the end of a file would.
  const std::int64_t records_start = in.tell();
  const std::uint16_t sum = image_walk::sum_covered_bytes(in, header.length & kLengthMask);
  if (in.read_failed()) return ImageOutcome::kTruncated;
  in.seek(records_start, Origin::kStart);
  listener.checksum(sum);
  const bool matches = sum == header.checksum;
  if (!matches && !Listener::kWalksBadChecksum) return ImageOutcome::kBadChecksum;
  const bool complete = image_walk::walk_records(in, start + kHeaderSize, listener);
  if (!matches) return ImageOutcome::kBadChecksum;
  return complete ? ImageOutcome::kComplete : ImageOutcome::kTruncated;
}
