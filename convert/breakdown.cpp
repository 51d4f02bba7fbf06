// The breakdown of listings and images, for the page: the encoder's reading, the tokenizer's
// bodies and the decoder's walk, reported as spans of the file.
#include "convert/breakdown.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "convert/tokenizer.h"
#include "image/header.h"
#include "image/keywords.h"
#include "platform/dos_text.h"
#include "platform/memory_stream.h"

FileKind detect_kind(std::span<const std::uint8_t> file) {
  const auto magic_at = [&](std::size_t at) {
    return file.size() >= at + kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), &file[at]);
  };
  return magic_at(0) || magic_at(image_start(file.size())) ? FileKind::kImage : FileKind::kListing;
}

namespace {

// --- Listings ---------------------------------------------------------------------------------

// The text as the encoder reads it, through the same DOS text reader.
std::string read_as_encoder(std::span<const std::uint8_t> listing) {
  MemoryStream bytes = MemoryStream::viewing(listing);
  DosTextReader text(bytes);
  std::string read;
  for (;;) {
    const std::span<const std::uint8_t> block = text.take(static_cast<std::size_t>(-1));
    if (block.empty()) break;
    read.append(reinterpret_cast<const char*>(block.data()), block.size());
  }
  return read;
}

// The reader keeps the bytes it reads in order and drops others: each kept byte is found in
// the file by walking both alongside. Positions are asked for in increasing order.
class FilePositions {
 public:
  FilePositions(std::span<const std::uint8_t> file, std::string_view read)
      : file_(file), read_(read), file_at_(read.empty() ? 0 : next_match(0, 0)) {}

  // Where the byte at `at` of the text read stands in the file.
  std::size_t of(std::size_t at) {
    while (read_at_ < at) {
      ++read_at_;
      file_at_ = next_match(file_at_ + 1, read_at_);
    }
    return file_at_;
  }

 private:
  // The first byte from `from` on that is the byte at `at` of the text read.
  std::size_t next_match(std::size_t from, std::size_t at) const {
    while (from < file_.size() && file_[from] != static_cast<std::uint8_t>(read_[at])) ++from;
    return from;
  }

  std::span<const std::uint8_t> file_;
  std::string_view read_;
  std::size_t read_at_ = 0;
  std::size_t file_at_;  // the match of read_at_
};

class SpanWriter {
 public:
  SpanWriter(ListingInspection& result, FilePositions& positions)
      : result_(result), positions_(positions) {}

  // A span of the text read, [begin, end); the bytes the reader dropped before it get spans of
  // their own.
  void add(std::size_t begin, std::size_t end, ListingSpanKind kind, std::uint16_t value = 0) {
    if (begin >= end) return;
    const std::size_t file_begin = positions_.of(begin);
    const std::size_t file_end = positions_.of(end - 1) + 1;
    dropped_up_to(file_begin);
    result_.spans.push_back({file_begin, file_end, kind, value});
    covered_ = file_end;
  }
  // The bytes up to `file_end` that the reader dropped.
  void dropped_up_to(std::size_t file_end) {
    if (covered_ < file_end) {
      result_.spans.push_back({covered_, file_end, ListingSpanKind::kCarriageReturn, 0});
      covered_ = file_end;
    }
  }
  std::size_t covered() const { return covered_; }

 private:
  ListingInspection& result_;
  FilePositions& positions_;
  std::size_t covered_ = 0;
};

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The spans of a line's text, found by walking the text alongside the body the tokenizer made
// of it: a keyword code covers its text, a number token its digits (and what it drops up to
// the next blank), any other byte one character.
void add_text_spans(SpanWriter& spans, std::string_view text, std::size_t at_offset,
                    const Body& body, Tokenized outcome) {
  std::size_t at = 0;
  const std::span<const std::uint8_t> bytes = body.view();
  for (std::size_t i = 0; i < bytes.size() && at < text.size();) {
    const std::uint8_t byte = bytes[i];
    if (byte == kNumberToken && i + 2 < bytes.size()) {
      std::size_t digits_end = at;
      while (digits_end < text.size() && is_digit(text[digits_end])) ++digits_end;
      std::size_t token_end = digits_end;
      while (token_end < text.size() && text[token_end] != ' ') ++token_end;
      spans.add(at_offset + at, at_offset + digits_end, ListingSpanKind::kNumber,
                read_u16le(bytes[i + 1], bytes[i + 2]));
      spans.add(at_offset + digits_end, at_offset + token_end, ListingSpanKind::kDropped);
      at = token_end;
      i += 3;
    } else if (const std::optional<std::string_view> keyword = keyword_text(byte)) {
      const std::size_t end = std::min(text.size(), at + keyword->size());
      spans.add(at_offset + at, at_offset + end, ListingSpanKind::kKeyword, byte);
      at = end;
      ++i;
    } else {
      spans.add(at_offset + at, at_offset + at + 1, ListingSpanKind::kCharacter, byte);
      ++at;
      ++i;
    }
  }
  if (outcome == Tokenized::kUnstorable && at < text.size()) {
    spans.add(at_offset + at, at_offset + at + 1, ListingSpanKind::kUnstorable,
              static_cast<std::uint8_t>(text[at]));
    ++at;
  }
  spans.add(at_offset + at, at_offset + text.size(), ListingSpanKind::kUnread);
}

}  // namespace

ListingInspection inspect_listing(std::span<const std::uint8_t> listing, std::size_t limit) {
  ListingInspection result;
  const std::string read = read_as_encoder(listing);
  FilePositions positions(listing, read);
  SpanWriter spans(result, positions);

  // Lines as the encoder reads them: up to each line feed, the last one given a line feed.
  // The text read is held whole here, so every line lies in one piece.
  std::string last_line;
  std::size_t line_begin = 0;
  std::size_t prog_len = 0;
  bool inspecting = true;
  Body body;
  for (std::size_t next_line = 0; next_line < read.size();) {
    const std::size_t line_feed = read.find('\n', next_line);
    const std::size_t stop = line_feed == std::string::npos ? read.size() : line_feed + 1;
    std::string_view line = std::string_view(read).substr(next_line, stop - next_line);
    next_line = stop;
    const std::size_t read_size = line.size();
    const bool has_line_feed = line.back() == '\n';
    if (!has_line_feed) {
      last_line.assign(line).push_back('\n');
      line = last_line;
    }
    const std::size_t begin = line_begin;
    line_begin += read_size;
    if (inspecting && positions.of(begin) >= limit) inspecting = false;
    if (!inspecting && result.refused) break;

    const ListingLine split = split_line(line);
    InspectedLine inspected;
    inspected.number = split.number;
    LineOutcome outcome = LineOutcome::kLeftOut;
    Tokenized tokenized = Tokenized::kStored;
    if (!split.text.empty()) {
      tokenized = tokenize(split.text, body);
      inspected.body_size = body.size;
      outcome = tokenized == Tokenized::kTooLong      ? LineOutcome::kTooLong
                : tokenized == Tokenized::kUnstorable ? LineOutcome::kUnstorable
                                                      : LineOutcome::kStored;
      if (outcome == LineOutcome::kStored && prog_len + body.size > kProgramLimit) {
        outcome = LineOutcome::kProgramTooLong;
      }
    }
    if (result.refused) {
      outcome = LineOutcome::kNotRead;
    } else if (outcome == LineOutcome::kStored) {
      prog_len += body.size + kRecordOverhead;
    } else if (outcome != LineOutcome::kLeftOut) {
      result.refused = true;
      result.refused_line = result.lines.size();
    }
    inspected.outcome = outcome;
    inspected.used_after = prog_len + 1;
    if (!inspecting) continue;

    // The number field runs up to the line's first blank, the text starts behind the blanks
    // that follow it.
    const std::size_t line_end = read_size - (has_line_feed ? 1 : 0);
    const std::size_t text_begin = static_cast<std::size_t>(split.text.data() - line.data());
    const std::size_t field_end = std::min(line.find(' '), text_begin);
    inspected.first_span = result.spans.size();
    if (split.text.empty()) {
      spans.add(begin, begin + line_end, ListingSpanKind::kLeftOut);
    } else {
      spans.add(begin, begin + field_end, ListingSpanKind::kLineNumber, split.number);
      spans.add(begin + field_end, begin + text_begin, ListingSpanKind::kSeparator);
      add_text_spans(spans, split.text, begin + text_begin, body, tokenized);
    }
    if (has_line_feed) spans.add(begin + line_end, begin + read_size, ListingSpanKind::kLineFeed);
    inspected.begin = result.spans.size() > inspected.first_span
                          ? result.spans[inspected.first_span].begin
                          : spans.covered();
    inspected.end = spans.covered();
    inspected.span_count = result.spans.size() - inspected.first_span;
    result.lines.push_back(inspected);
  }
  result.used = prog_len + 1;

  if (inspecting) {
    // Behind the text read: dropped carriage returns, then where the reader stopped for good.
    std::size_t end_of_text = spans.covered();
    while (end_of_text < listing.size() && listing[end_of_text] == kCarriageReturn) ++end_of_text;
    spans.dropped_up_to(end_of_text);
    if (end_of_text < listing.size()) {
      result.spans.push_back(
          {end_of_text, listing.size(), ListingSpanKind::kAfterEnd, listing[end_of_text]});
    }
    result.inspected_end = listing.size();
  } else {
    result.inspected_end = spans.covered();
  }
  return result;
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

std::string_view name_of(ListingSpanKind kind) {
  switch (kind) {
    case ListingSpanKind::kLineNumber:
      return "lineNumber";
    case ListingSpanKind::kSeparator:
      return "separator";
    case ListingSpanKind::kKeyword:
      return "keyword";
    case ListingSpanKind::kNumber:
      return "number";
    case ListingSpanKind::kDropped:
      return "dropped";
    case ListingSpanKind::kCharacter:
      return "character";
    case ListingSpanKind::kUnstorable:
      return "unstorable";
    case ListingSpanKind::kUnread:
      return "unread";
    case ListingSpanKind::kLineFeed:
      return "lineFeed";
    case ListingSpanKind::kCarriageReturn:
      return "carriageReturn";
    case ListingSpanKind::kLeftOut:
      return "leftOut";
    case ListingSpanKind::kAfterEnd:
      return "afterEnd";
  }
  return "";
}

std::string_view name_of(LineOutcome outcome) {
  switch (outcome) {
    case LineOutcome::kStored:
      return "stored";
    case LineOutcome::kLeftOut:
      return "leftOut";
    case LineOutcome::kTooLong:
      return "tooLong";
    case LineOutcome::kUnstorable:
      return "unstorable";
    case LineOutcome::kProgramTooLong:
      return "programTooLong";
    case LineOutcome::kNotRead:
      return "notRead";
  }
  return "";
}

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
