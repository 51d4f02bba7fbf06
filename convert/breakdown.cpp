// The breakdown of listings and images, for the page: the encoder's reading, the tokenizer's
// bodies and the decoder's walk, reported as spans of the file.
#include "convert/breakdown.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "convert/image_walk.h"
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
  MemoryStream file = MemoryStream::viewing(image);
  items.finish(walk_image(file, items));
  return result;
}
