// MemoryStream: a Stream over bytes in memory, for tests, benchmarks and fuzzing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

/// Reads the bytes it was given and collects what is written; can be told to fail once more
/// than `write_limit` bytes have been written, as a full disk would, to fail reading at a given
/// byte, as a disk that cannot read on would, and to hand its bytes out in small pieces, as a
/// pipe might.
class MemoryStream final : public Stream {
 public:
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

  explicit MemoryStream(std::span<const std::uint8_t> input = {}, std::size_t write_limit = kNever)
      : input_(input.begin(), input.end()), write_limit_(write_limit) {
    next_ = end_ = input_.data();
  }
  explicit MemoryStream(std::string_view input)
      : MemoryStream(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size())) {
  }

  /// The bytes before `offset` are read as they stand; the read that would give the byte at
  /// `offset` fails, also where that is the end of the input.
  void fail_reading_at(std::size_t offset) { fail_at_ = offset; }
  /// Each refill makes at most `size` bytes ready (at least 1).
  void read_in_pieces(std::size_t size) { piece_ = std::max<std::size_t>(size, 1); }

  void write(std::span<const std::uint8_t> bytes) override {
    if (failed_) return;
    if (bytes.size() > write_limit_ - output_.size()) {
      failed_ = true;
      return;
    }
    output_.insert(output_.end(), bytes.begin(), bytes.end());
  }
  bool failed() const override { return failed_; }

  bool seek(std::int64_t offset, Origin from) override {
    const auto size = static_cast<std::int64_t>(input_.size());
    const std::int64_t target = from == Origin::kStart ? offset : size + offset;
    if (target < 0 || target > size) return false;
    next_ = end_ = input_.data() + target;  // the next read starts there
    return true;
  }
  std::int64_t tell() override { return next_ - input_.data(); }

  const std::vector<std::uint8_t>& output() const { return output_; }
  std::string output_text() const { return {output_.begin(), output_.end()}; }

 protected:
  bool refill() override {
    if (read_failed_) return false;
    const auto at = static_cast<std::size_t>(end_ - input_.data());
    if (at >= fail_at_) {
      read_failed_ = true;
      return false;
    }
    const std::size_t stop =
        std::min({input_.size(), fail_at_, at + std::min(piece_, kNever - at)});
    next_ = input_.data() + at;
    end_ = input_.data() + stop;
    return stop > at;
  }

 private:
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> output_;
  std::size_t write_limit_;
  std::size_t fail_at_ = kNever;
  std::size_t piece_ = kNever;
  bool failed_ = false;
};
