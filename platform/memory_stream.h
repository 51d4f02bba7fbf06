// Streams over bytes in memory, for the front ends that convert in memory.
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

/// Reads the bytes it was given; can be told to fail reading at a given byte, as a disk that
/// cannot read on would, and to hand its bytes out in small pieces, as a pipe might.
class MemoryInput final : public InputStream {
 public:
  static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

  /// Reads a copy of `input`.
  explicit MemoryInput(std::span<const std::uint8_t> input = {})
      : owned_(input.begin(), input.end()), input_(owned_) {
    rewind();
  }
  explicit MemoryInput(std::string_view input)
      : MemoryInput(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size())) {}

  /// Reads `input` where it stands, without a copy: it must outlive the stream.
  static MemoryInput viewing(std::span<const std::uint8_t> input) {
    return MemoryInput(input, Viewing{});
  }

  /// Reads the input again from its first byte, a failed read forgotten.
  void rewind() {
    ready(input_.data(), input_.data());  // the first read makes bytes ready
    clear_failure();
  }

  /// The bytes before `offset` are read as they stand; the read that would give the byte at
  /// `offset` fails, also where that is the end of the input. kNoLimit: no read fails.
  void fail_reading_at(std::size_t offset) { fail_at_ = offset; }
  /// Each refill makes at most `size` bytes ready (at least 1). kNoLimit: all of them.
  void read_in_pieces(std::size_t size) { piece_ = std::max<std::size_t>(size, 1); }

  bool seek(std::int64_t offset, Origin from) override {
    const auto size = static_cast<std::int64_t>(input_.size());
    const std::int64_t target = from == Origin::kStart ? offset : size + offset;
    if (read_failed() || target < 0 || target > size) return false;
    ready(input_.data() + target, input_.data() + target);  // the next read starts there
    return true;
  }
  std::int64_t tell() override { return next() - input_.data(); }

 protected:
  bool refill() override {
    if (read_failed()) return false;
    const auto at = static_cast<std::size_t>(next() - input_.data());
    if (at >= fail_at_) {
      fail_reading();
      return false;
    }
    const std::size_t stop =
        std::min({input_.size(), fail_at_, at + std::min(piece_, kNoLimit - at)});
    ready(input_.data() + at, input_.data() + stop);
    return stop > at;
  }

 private:
  struct Viewing {};
  MemoryInput(std::span<const std::uint8_t> input, Viewing) : input_(input) { rewind(); }

  std::vector<std::uint8_t> owned_;  // the copy, when the stream reads one
  std::span<const std::uint8_t> input_;
  std::size_t fail_at_ = kNoLimit;
  std::size_t piece_ = kNoLimit;
};

/// Collects what is written; can be told to fail once more than `write_limit` bytes have been
/// written, as a full disk would.
class MemoryOutput final : public OutputStream {
 public:
  static constexpr std::size_t kNoLimit = MemoryInput::kNoLimit;

  explicit MemoryOutput(std::size_t write_limit = kNoLimit) : write_limit_(write_limit) {}

  /// Forgets what was written, a failure included. The bytes keep their memory, so that writing
  /// again allocates nothing.
  void clear() {
    output_.clear();
    failed_ = false;
  }

  void write(std::span<const std::uint8_t> bytes) override {
    if (failed_) return;
    if (bytes.size() > write_limit_ - output_.size()) {
      failed_ = true;
      return;
    }
    output_.insert(output_.end(), bytes.begin(), bytes.end());
  }
  bool failed() const override { return failed_; }

  const std::vector<std::uint8_t>& output() const { return output_; }
  std::string output_text() const { return {output_.begin(), output_.end()}; }

 private:
  std::vector<std::uint8_t> output_;
  std::size_t write_limit_;
  bool failed_ = false;
};
