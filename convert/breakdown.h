// The breakdown of a file: what the conversions make of it, piece by piece, for a front end that
// shows it. A listing is read by the encoder's own walk (listing_walk.h), an image by the
// decoder's (image_walk.h); the breakdown is their listener. Offsets count bytes from the start of
// the file given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "convert/image_walk.h"
#include "convert/regions.h"
#include "convert/tokenizer.h"
#include "image/format.h"

enum class FileKind { kImage, kListing };

/// An image starts with its magic, directly or behind an ssc header (known by the file size);
/// anything else is taken for a listing.
FileKind detect_kind(std::span<const std::uint8_t> file);
/// The same for a file of `size` bytes of which `head` holds the first: the kind depends on
/// the size and the first kDetectBytes bytes alone, so that a large file need not be read whole.
FileKind detect_kind(std::span<const std::uint8_t> head, std::size_t size);
inline constexpr std::size_t kDetectBytes = kSscHeaderSize + kMagic.size();

// --- Listings ---------------------------------------------------------------------------------

// ListingSpanKind and LineOutcome: convert/tokenizer.h, where the encoder reads them.

struct ListingSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  ListingSpanKind kind = ListingSpanKind::kCharacter;
  std::uint16_t value = 0;
};

struct InspectedLine {
  std::size_t begin = 0;
  std::size_t end = 0;  // behind its line feed, if it has one
  std::uint16_t number = 0;
  LineOutcome outcome = LineOutcome::kStored;
  std::size_t body_size = 0;   // the body bytes the tokenizer produced
  std::size_t used_after = 0;  // image bytes used with this line stored, the end marker included
  std::size_t first_span = 0;  // into ListingInspection::spans
  std::size_t span_count = 0;
};

struct ListingInspection {
  std::vector<InspectedLine> lines;
  std::vector<ListingSpan> spans;   // in order, covering the inspected bytes without a gap
  std::vector<TextRegion> regions;  // the strings and remarks of the lines inspected, in order
  std::size_t used = 1;             // as the encoder reports it: records and end marker
  bool refused = false;
  std::size_t refused_line = 0;   // the index of the line the encoder refused, when refused
  std::size_t inspected_end = 0;  // where inspection stopped: the end, or the first line past
                                  // the limit given
};

/// The lines and spans of `listing`; lines that begin at or beyond `limit` are not inspected
/// (the outcome and the bytes used still count every line the encoder reads).
ListingInspection inspect_listing(std::span<const std::uint8_t> listing,
                                  std::size_t limit = static_cast<std::size_t>(-1));

// --- Images -----------------------------------------------------------------------------------

enum class ImageItemKind : std::uint8_t {
  kSscHeader,      // skipped unread
  kMagicField,     // value: the two bytes, first in the low byte
  kVersionField,   // value: the byte
  kChecksumField,  // value: the checksum stored
  kLengthField,    // value: the whole field, autorun flag included
  kRecordLength,   // value: the byte, which the decoder does not need
  kLineNumber,     // value: the line number
  kKeyword,        // value: the keyword code
  kNumber,         // the token byte and its two bytes; value: the number
  kCharacter,      // a byte that stands for itself; value: the byte
  kRecordEnd,      // the line end
  kProgramEnd,     // the end marker
  kCutShort,       // a field or token that the end of the file, or of the image, cuts short
  kFill,           // behind the end marker, up to the image's end
  kBeyond,         // behind the image's 8192 bytes: not read
  kUnused,         // bytes that the decoder does not reach (after a refused header)
};

struct ImageItem {
  std::size_t begin = 0;
  std::size_t end = 0;
  ImageItemKind kind = ImageItemKind::kCharacter;
  std::uint32_t value = 0;
};

struct ImageRecord {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint16_t line_number = 0;
  bool complete = false;  // its line end was reached
  std::size_t first_item = 0;
  std::size_t item_count = 0;
};

struct ImageInspection {
  ImageOutcome outcome = ImageOutcome::kNotKorvo;
  bool ssc_header = false;
  std::size_t image_begin = 0;  // where the image's header starts: 0, or behind the ssc header
  std::size_t header_held = 0;  // header bytes the file holds, up to kHeaderSize
  ImageHeader header{};
  std::uint16_t computed_checksum = 0;  // as the decoder sums the covered bytes
  bool checksum_matches = false;        // ... and as the header says, for a whole header
  bool autorun = false;
  std::uint16_t covered = 0;     // the length field without the autorun flag
  std::vector<ImageItem> items;  // in order, covering the file (up to the limit) without a gap
  std::vector<ImageRecord> records;
  bool cut = false;  // the walk stopped at the limit given
};

/// Walks `image` with the decoder's walk. Records are walked for every whole header with the
/// magic and the version, also where the decoder refuses the checksum; items that begin at or
/// beyond `limit` are left out.
ImageInspection inspect_image(std::span<const std::uint8_t> image,
                              std::size_t limit = static_cast<std::size_t>(-1));

// --- Names ------------------------------------------------------------------------------------

// Each kind's name for a front end, in camel case, in the order of its enum.
inline constexpr auto kListingSpanKindNames = std::to_array<std::string_view>(
    {"lineNumber", "separator", "keyword", "number", "dropped", "character", "unstorable", "unread",
     "lineFeed", "carriageReturn", "leftOut", "afterEnd", "byteOrderMark"});
static_assert(kListingSpanKindNames.size() ==
              static_cast<std::size_t>(ListingSpanKind::kByteOrderMark) + 1);

inline constexpr auto kLineOutcomeNames = std::to_array<std::string_view>(
    {"stored", "leftOut", "tooLong", "unstorable", "programTooLong", "notRead"});
static_assert(kLineOutcomeNames.size() == static_cast<std::size_t>(LineOutcome::kNotRead) + 1);

inline constexpr auto kImageItemKindNames = std::to_array<std::string_view>(
    {"sscHeader", "magic", "version", "checksum", "length", "recordLength", "lineNumber", "keyword",
     "number", "character", "recordEnd", "programEnd", "cutShort", "fill", "beyond", "unused"});
static_assert(kImageItemKindNames.size() == static_cast<std::size_t>(ImageItemKind::kUnused) + 1);

inline constexpr auto kImageOutcomeNames = std::to_array<std::string_view>(
    {"notKorvo", "headerCut", "otherVersion", "badChecksum", "truncated", "complete"});
static_assert(kImageOutcomeNames.size() == static_cast<std::size_t>(ImageOutcome::kComplete) + 1);
