// decode_image: a program image to a listing, one text line per line record.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/convert.h"
#include "convert/image_walk.h"
#include "convert/messages.h"
#include "convert/state.h"
#include "image/keywords.h"
#include "platform/console.h"
#include "platform/memory_stream.h"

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

constexpr std::array<bool, 256> make_stands_for_itself() {
  std::array<bool, 256> itself{};
  for (std::size_t code = 0; code < itself.size(); ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    itself[code] = !keyword_text(byte) && !ends_run(byte);
  }
  return itself;
}
inline constexpr std::array<bool, 256> kStandsForItself = make_stands_for_itself();

// The decoder's listener: writes each record as a text line. The listing is collected in a
// block of its own, through a local pointer, and handed to the output a block at a time; the
// block is small, for the stack may be, and the text stream takes a little at a time anyway.
// The salvage's (kSalvage) reads on past a checksum that does not match, and leaves the
// program's header alone.
template <bool kSalvage>
class ListingWriter {
 public:
  static constexpr bool kWalksBadChecksum = kSalvage;

  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the block is left unset
  explicit ListingWriter(OutputStream& listing) : listing_(listing) {}

  void ssc_header(std::size_t /*size*/) {}
  void header(const ImageHeader& header, std::size_t /*held*/, HeaderField /*last*/) {
    if constexpr (!kSalvage) {
      g_header = header;
      g_header.length &= kLengthMask;  // the autorun flag plays no part in decoding
    }
  }
  void checksum(std::uint16_t /*computed*/) {}
  void record(std::size_t /*at*/, std::uint8_t /*length*/) {}
  void line_number(std::size_t /*at*/, std::uint16_t number) {
    put_number(number);
    make_room();
    *out_++ = ' ';
    *out_++ = ' ';
  }
  const std::uint8_t* body(const std::uint8_t* next, const std::uint8_t* end, std::size_t /*at*/) {
    make_room();
    // A run of bytes that surely fit the block: each piece checks for room before it is
    // stored, but none would find too little here.
    const std::size_t fit =
        (static_cast<std::size_t>(block_.data() + block_.size() - out_) - kRoom) /
            kLongestSpelling +
        1;
    const std::uint8_t* const stop = next + std::min(fit, static_cast<std::size_t>(end - next));
    // Most bytes stand for themselves and are copied one by one; a keyword code is copied as
    // its spelling; the line end and the number token end the run.
    std::uint8_t* out = out_;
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
    out_ = out;
    return next;
  }
  void number(std::size_t /*at*/, std::uint16_t value) { put_number(value); }
  bool line_end(std::size_t /*at*/) {
    make_room();
    *out_++ = '\n';
    if (wrote_) {
      if (listing_.failed()) return false;  // the driver reports the output that was not stored
      wrote_ = false;
    }
    return true;
  }
  void end_marker(std::size_t /*at*/) {}
  void cut_short(std::size_t /*at*/) {}

  /// Hands the rest of the listing to the output; true when it was given at least one byte.
  bool finish() {
    if (out_ != block_.data()) wrote_any_ = true;
    listing_.write(std::span(block_.data(), out_));
    return wrote_any_;
  }

 private:
  // Every piece is shorter than kRoom: a keyword, a number, two blanks, one byte.
  static constexpr std::size_t kRoom = 16;

  void make_room() {
    if (static_cast<std::size_t>(block_.data() + block_.size() - out_) < kRoom) {
      listing_.write(std::span(block_.data(), out_));
      out_ = block_.data();
      wrote_ = wrote_any_ = true;
    }
  }
  void put_number(std::uint16_t n) {
    make_room();
    char* const at = reinterpret_cast<char*>(out_);
    out_ += std::to_chars(at, at + kRoom, n).ptr - at;
  }

  OutputStream& listing_;
  std::array<std::uint8_t, 1024> block_;  // left unset: bytes are stored before they are read
  std::uint8_t* out_ = block_.data();
  bool wrote_ = false;      // the listing was handed a block since the last check
  bool wrote_any_ = false;  // ... since the start
};

}  // namespace

void decode_image() {
  InputStream& in = *g_input;
  ListingWriter<false> listing(*g_output);
  const ImageOutcome outcome = walk_image(in, listing);
  const bool wrote_any = listing.finish();
  if (g_output->failed()) return;  // the driver reports the output that was not stored
  // The walk stops at a read that fails: the lines written so far are not kept.
  if (outcome != ImageOutcome::kComplete && in.read_failed()) {
    fail(kErrorReadingInput);
    return;
  }
  const FixedLine text = outcome_text(outcome, g_header.version);
  switch (outcome) {
    case ImageOutcome::kNotKorvo:
    case ImageOutcome::kOtherVersion:
    case ImageOutcome::kBadChecksum:
      fail(text);
      break;
    case ImageOutcome::kHeaderCut:
    case ImageOutcome::kTruncated:
      if (wrote_any) {
        fail_keeping_output(text);  // the lines decoded up to the cut
      } else {
        fail(text);  // cut before the first line number: nothing to keep
      }
      break;
    case ImageOutcome::kComplete:
      succeed(text);
      break;
  }
}

std::vector<std::uint8_t> salvage_listing(std::span<const std::uint8_t> image) {
  MemoryInput in = MemoryInput::viewing(image);
  MemoryOutput out;
  ListingWriter<true> listing(out);
  walk_image(in, listing);  // a read in memory does not fail
  listing.finish();
  return out.output();
}

FixedLine outcome_text(ImageOutcome outcome, std::uint8_t version) {
  switch (outcome) {
    case ImageOutcome::kNotKorvo:
      return FixedLine(kNotKorvo);
    case ImageOutcome::kOtherVersion:
      return format_text(kOtherVersion, version, kFormatVersion);
    case ImageOutcome::kBadChecksum:
      return FixedLine(kBadChecksum);
    case ImageOutcome::kHeaderCut:
    case ImageOutcome::kTruncated:
      return FixedLine(kTruncated);
    case ImageOutcome::kComplete:
      break;
  }
  return FixedLine(kDecodingSucceeded);
}
