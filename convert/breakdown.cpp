// The breakdown of images, for the page: the decoder's walk, reported as items of the file.
// That of listings is in breakdown_listing.cpp.
#include "convert/breakdown.h"

#include <algorithm>
#include <string_view>

#include "convert/image_walk.h"
#include "convert/tokenizer.h"
#include "image/header.h"
#include "image/keywords.h"
#include "platform/memory_stream.h"

FileKind detect_kind(std::span<const std::uint8_t> file) { return detect_kind(file, file.size()); }

FileKind detect_kind(std::span<const std::uint8_t> head, std::size_t size) {
  const auto magic_at = [&](std::size_t at) {
    return head.size() >= at + kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), &head[at]);
  };
  return magic_at(0) || magic_at(image_start(size)) ? FileKind::kImage : FileKind::kListing;
}

// --- Images -----------------------------------------------------------------------------------

namespace {

// The item of each header field, in the order of the field table, and of the same name.
constexpr ImageItemKind kFieldKinds[] = {ImageItemKind::kMagicField, ImageItemKind::kVersionField,
                                         ImageItemKind::kChecksumField,
                                         ImageItemKind::kLengthField};
static_assert(std::size(kFieldKinds) == kHeaderFields.size());
static_assert([] {
  for (std::size_t i = 0; i < kHeaderFields.size(); ++i) {
    if (kImageItemKindNames[static_cast<std::size_t>(kFieldKinds[i])] != kHeaderFields[i].name) {
      return false;
    }
  }
  return true;
}());

// The breakdown's listener: an item for each piece the walk meets, records, and the header.
class ItemRecorder {
 public:
  static constexpr bool kWalksBadChecksum = true;

  ItemRecorder(std::span<const std::uint8_t> file, std::size_t limit, ImageInspection& result)
      : result_(result), size_(file.size()), limit_(limit) {
    image_end_ = std::min(size_, kImageSize);
  }

  void ssc_header(std::size_t size) {
    result_.ssc_header = true;
    result_.image_begin = size;
    image_end_ = std::min(size_, size + kImageSize);
    add(0, size, ImageItemKind::kSscHeader);
  }
  // Each field the walk looks at, whole or cut short by the end of the file.
  void header(const ImageHeader& header, std::size_t held, HeaderField last) {
    result_.header = header;
    result_.header_held = held;
    result_.autorun = (header.length & kAutorunFlag) != 0;
    result_.covered = static_cast<std::uint16_t>(header.length & kLengthMask);
    for (std::size_t i = 0; i <= static_cast<std::size_t>(last); ++i) {
      const std::size_t from = result_.image_begin + kHeaderFields[i].offset;
      const std::size_t to = result_.image_begin + kHeaderFields[i].end();
      if (to <= size_) {
        add(from, to, kFieldKinds[i], field_value(header, static_cast<HeaderField>(i)));
      } else {
        add(from, size_, ImageItemKind::kCutShort);
      }
    }
    looked_at_ = std::min(size_, result_.image_begin + place_of(last).end());
  }
  void checksum(std::uint16_t computed) {
    result_.computed_checksum = computed;
    result_.checksum_matches = computed == result_.header.checksum;
  }
  void record(std::size_t at, std::uint8_t length) {
    record_ = {.begin = at, .first_item = result_.items.size()};
    in_record_ = true;
    add(at, at + 1, ImageItemKind::kRecordLength, length);
  }
  void line_number(std::size_t at, std::uint16_t number) {
    record_.line_number = number;
    add(at, at + 2, ImageItemKind::kLineNumber, number);
  }
  const std::uint8_t* body(const std::uint8_t* next, const std::uint8_t* end, std::size_t at) {
    for (; next != end && !ends_run(*next); ++next, ++at) {
      add(at, at + 1, keyword_text(*next) ? ImageItemKind::kKeyword : ImageItemKind::kCharacter,
          *next);
    }
    return next;
  }
  void number(std::size_t at, std::uint16_t value) {
    add(at, at + 3, ImageItemKind::kNumber, value);
  }
  bool line_end(std::size_t at) {
    add(at, at + 1, ImageItemKind::kRecordEnd);
    close_record(at + 1, true);
    return true;
  }
  void end_marker(std::size_t at) {
    add(at, at + 1, ImageItemKind::kProgramEnd);
    fill_begin_ = at + 1;
  }
  void cut_short(std::size_t at) { add(at, image_end_, ImageItemKind::kCutShort); }

  // What lies behind the walk: the bytes the decoder does not reach behind a refused header,
  // or the fill behind the end marker and the bytes behind the image.
  void finish(ImageOutcome outcome) {
    result_.outcome = outcome;
    if (in_record_) close_record(image_end_, false);
    if (outcome == ImageOutcome::kNotKorvo || outcome == ImageOutcome::kOtherVersion) {
      add(looked_at_, size_, ImageItemKind::kUnused);
    } else if (outcome != ImageOutcome::kHeaderCut) {
      if (fill_begin_ != 0) add(fill_begin_, image_end_, ImageItemKind::kFill);
      add(image_end_, size_, ImageItemKind::kBeyond);
    }
  }

 private:
  void add(std::size_t begin, std::size_t end, ImageItemKind kind, std::uint32_t value = 0) {
    if (begin >= end) return;
    if (begin >= limit_) {
      result_.cut = true;
      return;
    }
    result_.items.push_back({begin, end, kind, value});
  }
  void close_record(std::size_t end, bool complete) {
    record_.end = end;
    record_.complete = complete;
    record_.item_count = result_.items.size() - record_.first_item;
    if (record_.begin < limit_) result_.records.push_back(record_);
    in_record_ = false;
  }

  ImageInspection& result_;
  std::size_t size_;
  std::size_t limit_;
  std::size_t image_end_;       // the end of the file or of the image, whichever comes first
  std::size_t looked_at_ = 0;   // the end of the header fields the walk looked at
  std::size_t fill_begin_ = 0;  // behind the end marker, once it is met
  ImageRecord record_;
  bool in_record_ = false;
};

}  // namespace

ImageInspection inspect_image(std::span<const std::uint8_t> image, std::size_t limit) {
  ImageInspection result;
  ItemRecorder items(image, limit, result);
  MemoryInput file = MemoryInput::viewing(image);
  items.finish(walk_image(file, items));
  return result;
}
