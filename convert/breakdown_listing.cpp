// The breakdown of listings, for the page: the encoder's walk with a listener that records
// what it reports, and the text reader's drops, as spans of the file.
#include <algorithm>
#include <vector>

#include "convert/breakdown.h"
#include "convert/listing_walk.h"
#include "platform/dos_text.h"
#include "platform/memory_stream.h"

namespace {

// The breakdown's listener: the walk's parts and lines, from offsets in the text read to
// offsets in the file, and the bytes the reader dropped between them as spans of their own.
class ListingRecorder final : public DropListener {
 public:
  static constexpr bool kReadsEveryLine = true;

  ListingRecorder(ListingInspection& result, std::span<const std::uint8_t> file, std::size_t limit)
      : result_(result), file_(file), limit_(limit) {}

  void dropped(std::size_t begin, std::size_t end, DroppedBytes what) override {
    drops_.push_back({begin, std::min(end, file_.size()), what});
  }

  void line_begins(std::size_t at) {
    if (inspecting_ && file_offset(at) >= limit_) inspecting_ = false;
    first_span_ = result_.spans.size();
    regions_.line_begins(result_.lines.size());
  }

  // A range of the text read, [begin, end), which covers the bytes dropped inside it.
  void span(ListingSpanKind kind, std::size_t begin, std::size_t end, std::uint16_t value) {
    if (!inspecting_ || begin >= end) return;
    const std::size_t file_begin = file_offset(begin);
    const std::size_t file_end = file_offset(end - 1) + 1;
    drops_up_to(file_begin);
    result_.spans.push_back({file_begin, file_end, kind, value});
    regions_.span(kind, file_begin, file_end, value);
    if (kind != ListingSpanKind::kLineFeed) text_end_ = file_end;
    covered_ = file_end;
  }

  bool line_ends(const WalkedLine& walked) {
    const bool refusal = walked.outcome != LineOutcome::kStored &&
                         walked.outcome != LineOutcome::kLeftOut &&
                         walked.outcome != LineOutcome::kNotRead;
    if (refusal) {
      result_.refused = true;
      result_.refused_line = result_.lines.size();
    }
    result_.used = walked.records + 1;
    if (!inspecting_) return !result_.refused;

    InspectedLine line;
    regions_.line_ends(text_end_);
    line.number = walked.number;
    line.outcome = walked.outcome;
    line.body_size = walked.body.size;
    line.used_after = walked.records + 1;
    line.first_span = first_span_;
    line.span_count = result_.spans.size() - first_span_;
    line.begin = line.span_count > 0 ? result_.spans[first_span_].begin : covered_;
    line.end = covered_;
    // The number field was told before the text could add to the number.
    for (std::size_t i = first_span_; i < result_.spans.size(); ++i) {
      if (result_.spans[i].kind == ListingSpanKind::kLineNumber) {
        result_.spans[i].value = walked.number;
      }
    }
    result_.lines.push_back(line);
    return true;
  }

  // Behind the text read: the bytes dropped there.
  void finish() {
    if (!inspecting_) {
      result_.inspected_end = covered_;
      return;
    }
    drops_up_to(file_.size());
    result_.inspected_end = file_.size();
  }

 private:
  struct Drop {
    std::size_t begin;
    std::size_t end;
    DroppedBytes what;
  };

  // Where the character at `at` of the text read stands in the file: behind every byte
  // dropped before it. Asked for in increasing order.
  std::size_t file_offset(std::size_t at) {
    while (next_drop_ < drops_.size() && drops_[next_drop_].begin - shift_ <= at) {
      shift_ += drops_[next_drop_].end - drops_[next_drop_].begin;
      ++next_drop_;
    }
    return at + shift_;
  }

  // The dropped bytes up to `file_end` that no span covers.
  void drops_up_to(std::size_t file_end) {
    for (; next_span_drop_ < drops_.size() && drops_[next_span_drop_].begin < file_end;
         ++next_span_drop_) {
      const Drop& drop = drops_[next_span_drop_];
      if (drop.begin < covered_) continue;
      switch (drop.what) {
        case DroppedBytes::kMark:
          result_.spans.push_back({drop.begin, drop.end, ListingSpanKind::kByteOrderMark, 0});
          break;
        case DroppedBytes::kCarriageReturns:
          if (!result_.spans.empty() && result_.spans.back().end == drop.begin &&
              result_.spans.back().kind == ListingSpanKind::kCarriageReturn) {
            result_.spans.back().end = drop.end;  // a run that crossed two blocks
          } else {
            result_.spans.push_back({drop.begin, drop.end, ListingSpanKind::kCarriageReturn, 0});
          }
          break;
        case DroppedBytes::kCtrlZTail:
          result_.spans.push_back(
              {drop.begin, drop.end, ListingSpanKind::kAfterEnd, file_[drop.begin]});
          break;
      }
      covered_ = drop.end;
    }
  }

  ListingInspection& result_;
  std::span<const std::uint8_t> file_;
  std::size_t limit_;
  bool inspecting_ = true;
  std::vector<Drop> drops_;
  std::size_t next_drop_ = 0;       // the first drop that file_offset() has not passed
  std::size_t shift_ = 0;           // the bytes of the drops before it
  std::size_t next_span_drop_ = 0;  // the first drop not yet given a span, or covered
  std::size_t covered_ = 0;         // the file bytes covered by spans so far
  std::size_t first_span_ = 0;      // the current line's
  std::size_t text_end_ = 0;        // behind the current line's last span but its line feed
  RegionFinder regions_{file_, result_.regions};
};

}  // namespace

ListingInspection inspect_listing(std::span<const std::uint8_t> listing, std::size_t limit) {
  ListingInspection result;
  ListingRecorder recorder(result, listing, limit);
  MemoryInput bytes = MemoryInput::viewing(listing);
  DosTextReader text(bytes, &recorder);
  walk_listing(text, recorder);  // a read in memory does not fail
  recorder.finish();
  return result;
}
