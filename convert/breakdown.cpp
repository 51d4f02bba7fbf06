// The breakdown of images, for the page: the decoder's walk, reported as items of the file.
// That of listings is in breakdown_listing.cpp.
#include "convert/breakdown.h"

#include <algorithm>
#include <string_view>

#include "image/header.h"
#include "image/keywords.h"

FileKind detect_kind(std::span<const std::uint8_t> file) {
  const auto magic_at = [&](std::size_t at) {
    return file.size() >= at + kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), &file[at]);
  };
  return magic_at(0) || magic_at(image_start(file.size())) ? FileKind::kImage : FileKind::kListing;
}

// --- Images -----------------------------------------------------------------------------------

namespace {

class ItemWriter {
 public:
  ItemWriter(ImageInspection& result, std::size_t limit) : result_(result), limit_(limit) {}

  void add(std::size_t begin, std::size_t end, ImageItemKind kind, std::uint32_t value = 0) {
    if (begin >= end) return;
    if (begin >= limit_) {
      result_.cut = true;
      return;
    }
    result_.items.push_back({begin, end, kind, value});
  }
  bool within_limit(std::size_t at) const { return at < limit_; }

 private:
  ImageInspection& result_;
  std::size_t limit_;
};

// The records from `at` on, as the decoder walks them, up to the end of `file`: the file's bytes
// up to the image's end. True when the end marker is reached.
bool walk_records(std::span<const std::uint8_t> file, std::size_t at, ImageInspection& result,
                  ItemWriter& items) {
  const std::size_t size = file.size();
  const auto finish = [&](bool complete) {
    if (complete) items.add(at, size, ImageItemKind::kFill);
    return complete;
  };
  for (;;) {
    if (at >= size) return finish(false);
    if (file[at] == kEndMarker) {
      items.add(at, at + 1, ImageItemKind::kProgramEnd);
      ++at;
      return finish(true);
    }
    ImageRecord record;
    record.begin = at;
    record.first_item = result.items.size();
    const auto close_record = [&](bool complete) {
      record.end = at;
      record.complete = complete;
      record.item_count = result.items.size() - record.first_item;
      if (items.within_limit(record.begin)) result.records.push_back(record);
    };
    items.add(at, at + 1, ImageItemKind::kRecordLength, file[at]);
    ++at;
    if (size - at < 2) {
      items.add(at, size, ImageItemKind::kCutShort);
      at = size;
      close_record(false);
      return finish(false);
    }
    record.line_number = read_u16le(file[at], file[at + 1]);
    items.add(at, at + 2, ImageItemKind::kLineNumber, record.line_number);
    at += 2;
    for (;;) {
      if (at >= size) {
        close_record(false);
        return finish(false);
      }
      const std::uint8_t byte = file[at];
      if (byte == kLineEnd) {
        items.add(at, at + 1, ImageItemKind::kRecordEnd);
        ++at;
        break;
      }
      if (byte == kNumberToken) {
        if (size - at < 3) {
          items.add(at, size, ImageItemKind::kCutShort);
          at = size;
          close_record(false);
          return finish(false);
        }
        items.add(at, at + 3, ImageItemKind::kNumber, read_u16le(file[at + 1], file[at + 2]));
        at += 3;
      } else if (keyword_text(byte)) {
        items.add(at, at + 1, ImageItemKind::kKeyword, byte);
        ++at;
      } else {
        items.add(at, at + 1, ImageItemKind::kCharacter, byte);
        ++at;
      }
    }
    close_record(true);
  }
}

}  // namespace

ImageInspection inspect_image(std::span<const std::uint8_t> image, std::size_t limit) {
  ImageInspection result;
  ItemWriter items(result, limit);
  const std::size_t size = image.size();
  result.image_begin = image_start(size);
  if (result.image_begin != 0) {
    result.ssc_header = true;
    items.add(0, result.image_begin, ImageItemKind::kSscHeader);
  }
  const std::size_t begin = result.image_begin;
  result.header_held = std::min(kHeaderSize, size - begin);
  read_header(image.subspan(begin, result.header_held), result.header);

  // The header's fields, each one whole or cut short by the end of the file.
  struct Field {
    std::size_t offset;
    std::size_t size;
    ImageItemKind kind;
    std::uint32_t value;
  };
  const Field fields[] = {
      {0, 2, ImageItemKind::kMagicField,
       static_cast<std::uint32_t>(result.header.magic[0] | result.header.magic[1] << 8)},
      {2, 1, ImageItemKind::kVersionField, result.header.version},
      {3, 2, ImageItemKind::kChecksumField, result.header.checksum},
      {5, 2, ImageItemKind::kLengthField, result.header.length},
  };
  // A file that is no image shows its first two bytes, one of another version its version too.
  const auto add_fields = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t from = begin + fields[i].offset;
      const std::size_t to = from + fields[i].size;
      if (to <= size) {
        items.add(from, to, fields[i].kind, fields[i].value);
      } else {
        items.add(from, size, ImageItemKind::kCutShort);
      }
    }
  };
  result.autorun = (result.header.length & kAutorunFlag) != 0;
  result.covered = static_cast<std::uint16_t>(result.header.length & kLengthMask);

  const std::size_t records_start = begin + result.header_held;
  if (result.header.magic != kMagic) {
    result.outcome = ImageOutcome::kNotKorvo;
    add_fields(1);
    items.add(std::min(size, begin + kMagic.size()), size, ImageItemKind::kUnused);
    return result;
  }
  constexpr std::size_t kVersionEnd = 3;
  if (result.header_held >= kVersionEnd && result.header.version != kFormatVersion) {
    result.outcome = ImageOutcome::kOtherVersion;
    add_fields(2);
    items.add(begin + kVersionEnd, size, ImageItemKind::kUnused);
    return result;
  }
  add_fields(std::size(fields));
  if (result.header_held < kHeaderSize) {
    result.outcome = ImageOutcome::kHeaderCut;
    return result;
  }

  // Like the decoder, the walk reads no further than the image's end, nor does the sum of the
  // covered bytes, in which a byte that the file lacks, or that lies behind the image, counts -1.
  const std::size_t image_end = std::min(size, begin + kImageSize);
  const std::size_t held = std::min<std::size_t>(result.covered, image_end - records_start);
  const std::uint16_t sum = checksum_of(image.subspan(records_start, held));
  result.computed_checksum = static_cast<std::uint16_t>(sum - (result.covered - held));

  const bool complete = walk_records(image.first(image_end), records_start, result, items);
  items.add(image_end, size, ImageItemKind::kBeyond);
  if (result.computed_checksum != result.header.checksum) {
    result.outcome = ImageOutcome::kBadChecksum;
  } else {
    result.outcome = complete ? ImageOutcome::kComplete : ImageOutcome::kTruncated;
  }
  return result;
}

// --- Names ------------------------------------------------------------------------------------

std::string_view name_of(ImageItemKind kind) {
  switch (kind) {
    case ImageItemKind::kSscHeader:
      return "sscHeader";
    case ImageItemKind::kMagicField:
      return "magic";
    case ImageItemKind::kVersionField:
      return "version";
    case ImageItemKind::kChecksumField:
      return "checksum";
    case ImageItemKind::kLengthField:
      return "length";
    case ImageItemKind::kRecordLength:
      return "recordLength";
    case ImageItemKind::kLineNumber:
      return "lineNumber";
    case ImageItemKind::kKeyword:
      return "keyword";
    case ImageItemKind::kNumber:
      return "number";
    case ImageItemKind::kCharacter:
      return "character";
    case ImageItemKind::kRecordEnd:
      return "recordEnd";
    case ImageItemKind::kProgramEnd:
      return "programEnd";
    case ImageItemKind::kCutShort:
      return "cutShort";
    case ImageItemKind::kFill:
      return "fill";
    case ImageItemKind::kBeyond:
      return "beyond";
    case ImageItemKind::kUnused:
      return "unused";
  }
  return "";
}

std::string_view name_of(ImageOutcome outcome) {
  switch (outcome) {
    case ImageOutcome::kNotKorvo:
      return "notKorvo";
    case ImageOutcome::kHeaderCut:
      return "headerCut";
    case ImageOutcome::kOtherVersion:
      return "otherVersion";
    case ImageOutcome::kBadChecksum:
      return "badChecksum";
    case ImageOutcome::kTruncated:
      return "truncated";
    case ImageOutcome::kComplete:
      return "complete";
  }
  return "";
}
