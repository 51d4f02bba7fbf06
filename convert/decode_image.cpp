// decode_image: a program image to a listing, one text line per line record.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/convert.h"
#include "convert/messages.h"
#include "convert/state.h"
#include "image/header.h"
#include "image/keywords.h"
#include "platform/console.h"

namespace {

// Every byte of a body as the listing spells it: a keyword's text, or the byte itself.
struct Spelling {
  std::array<std::uint8_t, 8> text{};  // copied whole; only the first `size` bytes count
  std::uint8_t size = 0;
};

constexpr std::array<Spelling, 256> make_spellings() {
  std::array<Spelling, 256> spellings{};
  for (std::size_t code = 0; code < spellings.size(); ++code) {
    Spelling& s = spellings[code];
    if (const auto keyword = keyword_text(static_cast<std::uint8_t>(code))) {
      for (const char c : *keyword) s.text[s.size++] = static_cast<std::uint8_t>(c);
    } else {
      s.text[s.size++] = static_cast<std::uint8_t>(code);
    }
  }
  return spellings;
}

inline constexpr std::array<Spelling, 256> kSpellings = make_spellings();
// A byte that stands for itself is spelled in one.
inline constexpr std::size_t kLongestSpelling = std::max<std::size_t>(kLongestKeyword, 1);
static_assert(std::all_of(kKeywords.begin(), kKeywords.end(), [](const KeywordEntry& row) {
  return row.text.size() <= Spelling{}.text.size();
}));

// The line end and the number token are neighbours, so one comparison finds both.
static_assert(kNumberToken == kLineEnd + 1);
constexpr bool ends_run(std::uint8_t byte) {
  return static_cast<std::uint8_t>(byte - kLineEnd) <= 1;
}

constexpr std::array<bool, 256> make_stands_for_itself() {
  std::array<bool, 256> itself{};
  for (std::size_t code = 0; code < itself.size(); ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    itself[code] = !keyword_text(byte) && !ends_run(byte);
  }
  return itself;
}
inline constexpr std::array<bool, 256> kStandsForItself = make_stands_for_itself();

// The sum of the `count` bytes from the first behind the header; each byte that is not read
// adds -1: one past the end of the file, or behind the image's end, which is not read at all. A
// read that fails ends the sum too.
std::uint16_t sum_covered_bytes(InputStream& in, std::size_t count) {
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

// Writes the records up to the end marker to `listing`; false when the file or the image ends
// before it, or a read fails. `wrote_any`: the listing was given at least one byte.
// The bytes are taken from the input a block at a time and the listing is collected in a
// block of its own, both through local pointers: a call or a reload per byte would cost more
// than the decoding itself.
bool write_records(InputStream& in, OutputStream& listing, bool& wrote_any) {
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
  std::size_t image_left = kRecordSpace;  // the image's bytes not yet taken
  // Makes input bytes ready in [next, end); false at the end of the input or of the image,
  // behind which nothing is read.
  const auto ready = [&] {
    if (next != end) return true;
    if (image_left == 0) return false;
    const std::span<const std::uint8_t> block = in.take(image_left);  // all that is ready of it
    image_left -= block.size();
    next = block.data();
    end = next + block.size();
    return !block.empty();
  };
  const auto get = [&]() -> int { return ready() ? *next++ : kEof; };
  // A 16-bit value, low byte first; -1 when the input ends first.
  const auto get_u16 = [&]() -> std::int32_t {
    const int low = get();
    if (low == kEof) return kEof;
    const int high = get();
    if (high == kEof) return kEof;
    return read_u16le(static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high));
  };

  // Every piece is shorter than kRoom: a keyword, a number, two blanks, one byte.
  static constexpr std::size_t kRoom = 16;
  static std::array<std::uint8_t, 4096> block;  // off the stack, which may be small
  std::uint8_t* out = block.data();
  bool wrote = false;  // the listing was handed a block since the last check
  const auto make_room = [&] {
    if (static_cast<std::size_t>(block.data() + block.size() - out) < kRoom) {
      listing.write(std::span(block.data(), out));
      out = block.data();
      wrote = wrote_any = true;
    }
  };
  const auto put_number = [&](std::uint16_t n) {
    make_room();
    char* const at = reinterpret_cast<char*>(out);
    out += std::to_chars(at, at + kRoom, n).ptr - at;
  };
  const auto finish = [&](bool complete) {
    if (out != block.data()) wrote_any = true;
    listing.write(std::span(block.data(), out));
    return complete;
  };

  for (;;) {
    // 0x01 where a record would start is the end marker: no record is shorter than five
    // bytes. Otherwise this is the record length, which the listing does not need.
    const int first = get();
    if (first == kEof) return finish(false);
    if (first == kEndMarker) return finish(true);

    const std::int32_t line_number = get_u16();
    if (line_number == kEof) return finish(false);
    put_number(static_cast<std::uint16_t>(line_number));
    make_room();
    *out++ = ' ';
    *out++ = ' ';

    for (;;) {
      if (!ready()) return finish(false);
      make_room();
      // A run of bytes that are ready and that surely fit the block: each piece checks for
      // room before it is stored, but none would find too little here.
      const std::size_t fit =
          (static_cast<std::size_t>(block.data() + block.size() - out) - kRoom) / kLongestSpelling +
          1;
      const std::uint8_t* const stop = next + std::min(fit, static_cast<std::size_t>(end - next));
      // Most bytes stand for themselves and are copied one by one; a keyword code is copied
      // as its spelling; the line end and the number token end the run.
      for (; next != stop; ++next) {
        const std::uint8_t byte = *next;
        if (kStandsForItself[byte]) {
          *out++ = byte;
        } else if (!ends_run(byte)) {
          const Spelling& spelling = kSpellings[byte];
          std::memcpy(out, spelling.text.data(), spelling.text.size());
          out += spelling.size;
        } else {
          break;
        }
      }
      if (next == stop) continue;
      if (*next++ == kLineEnd) break;
      const std::int32_t n = get_u16();
      if (n == kEof) return finish(false);  // a number cut short writes nothing
      put_number(static_cast<std::uint16_t>(n));
    }
    make_room();
    *out++ = '\n';
    if (wrote) {
      if (listing.failed()) return true;  // the driver reports the output that was not stored
      wrote = false;
    }
  }
}

}  // namespace

void decode_image() {
  InputStream& in = *g_input;
  in.seek(0, Origin::kEnd);
  const std::int64_t file_size = in.tell();
  // An ssc header is known by the file size alone, and skipped unread. The image's bytes are
  // counted from here: the bytes behind them are never read.
  const std::size_t start = file_size >= 0 ? image_start(static_cast<std::uint64_t>(file_size)) : 0;
  in.seek(static_cast<std::int64_t>(start), Origin::kStart);

  // A file may end inside the header: the bytes it holds are counted.
  std::array<std::uint8_t, kHeaderSize> header{};
  std::size_t header_held = 0;
  while (header_held < header.size()) {
    const int byte = in.get();
    if (byte == kEof) break;
    header[header_held++] = static_cast<std::uint8_t>(byte);
  }
  if (in.read_failed()) {
    fail(kErrorReadingInput);
    return;
  }
  read_header(std::span(header).first(header_held), g_header);
  g_header.length &= kLengthMask;  // the autorun flag plays no part in decoding
  if (g_header.magic != kMagic) {
    fail(kNotKorvo);
    return;
  }
  // A file that ends inside the header, behind a good magic, is an image cut short: a
  // missing version byte is not another version.
  constexpr std::size_t kVersionEnd = 3;
  if (header_held < kVersionEnd) {
    fail(kTruncated);
    return;
  }
  if (g_header.version != kFormatVersion) {
    fail(format_text(kOtherVersion, g_header.version, kFormatVersion));
    return;
  }
  if (header_held < kHeaderSize) {
    fail(kTruncated);
    return;
  }
  // The length only bounds the checksum; the records run to the end marker, whatever it says,
  // and the image's end cuts them short as the end of a file would.
  const std::int64_t records_start = in.tell();
  const std::uint16_t sum = sum_covered_bytes(in, g_header.length);
  if (in.read_failed()) {
    fail(kErrorReadingInput);
    return;
  }
  in.seek(records_start, Origin::kStart);
  if (sum != g_header.checksum) {
    fail(kBadChecksum);
    return;
  }

  bool wrote_any = false;
  const bool complete = write_records(in, *g_output, wrote_any);
  if (g_output->failed()) return;
  if (complete) {
    succeed(kDecodingSucceeded);
  } else if (in.read_failed()) {
    fail(kErrorReadingInput);  // the lines written so far are not kept
  } else if (wrote_any) {
    fail_keeping_output(kTruncated);  // the lines decoded up to the cut
  } else {
    fail(kTruncated);  // cut before the first line number: nothing to keep
  }
}
