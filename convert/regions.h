// The string literals and remarks of a listing's lines, as the tokenizer's spans come: where the
// program model says a target stands, and what a front end colours as a string or a remark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "convert/tokenizer.h"
#include "image/keywords.h"

/// A part of the file: the bytes [begin, end).
struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool empty() const { return begin == end; }
};

/// Where a target's digits stand in the text of its line.
enum class Standing : std::uint8_t { kCode, kString, kRemark };

/// A string literal or a remark of a line, as the line's text reads: a string from its quote to
/// the one that closes it (or the line's end), a remark from its REM or apostrophe to the line's
/// end. Keywords found inside are stored as keywords all the same.
struct TextRegion {
  Range range;
  Standing kind = Standing::kString;  // kString or kRemark
  std::size_t line = 0;
};

/// Finds the regions of one line after another, from its spans in file offsets.
class RegionFinder {
 public:
  static constexpr std::size_t kOpen = std::numeric_limits<std::size_t>::max();
  static constexpr std::uint8_t kRemCode = keyword_code("rem");

  /// `file`: the bytes the offsets count in; `out`: where each region goes as it opens.
  RegionFinder(std::span<const std::uint8_t> file, std::vector<TextRegion>& out)
      : file_(file), out_(out) {}

  void line_begins(std::size_t line) {
    line_ = line;
    in_string_ = false;
    in_remark_ = false;
  }

  /// A span of the line: the file's bytes [begin, end).
  void span(ListingSpanKind kind, std::size_t begin, std::size_t end, std::uint16_t value) {
    switch (kind) {
      case ListingSpanKind::kDropped:
        // A string literal stands as it is written, whether or not its quote is stored.
        for (std::size_t i = begin; i < end && i < file_.size() && !in_remark_; ++i) {
          if (file_[i] == '"') quote(i);
        }
        break;
      case ListingSpanKind::kKeyword:
        if (value == kRemCode && !in_string_ && !in_remark_) remark(begin);
        break;
      case ListingSpanKind::kCharacter:
        if (value == '"' && !in_remark_) quote(begin);
        // An apostrophe starts a remark as other BASICs write one.
        if (value == '\'' && !in_string_ && !in_remark_) remark(begin);
        break;
      default:
        break;
    }
  }

  /// The line ends at `end`: a region still open ends there.
  void line_ends(std::size_t end) {
    if (out_.size() < open_) open_ = kOpen;  // the list was emptied
    if (open_ != kOpen && open_ < out_.size()) out_[open_].range.end = end;
    open_ = kOpen;
  }

  bool in_string() const { return in_string_; }
  bool in_remark() const { return in_remark_; }

 private:
  void quote(std::size_t at) {
    if (in_string_) {
      if (open_ != kOpen) out_[open_].range.end = at + 1;
      open_ = kOpen;
    } else {
      open(at, Standing::kString);
    }
    in_string_ = !in_string_;
  }
  void remark(std::size_t at) {
    in_remark_ = true;
    open(at, Standing::kRemark);
  }
  void open(std::size_t at, Standing kind) {
    open_ = out_.size();
    out_.push_back({{at, at}, kind, line_});
  }

  std::span<const std::uint8_t> file_;
  std::vector<TextRegion>& out_;
  std::size_t line_ = 0;
  std::size_t open_ = kOpen;  // the region in out_ that is still open, if any
  bool in_string_ = false;
  bool in_remark_ = false;
};
