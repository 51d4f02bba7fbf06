// MemoryStream: a Stream over bytes in memory, for tests, benchmarks and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

/// Reads the bytes it was given and collects what is written; can be told to fail once more
/// than `write_limit` bytes have been written, as a full disk would.
class MemoryStream final : public Stream {
 public:
  static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

  /// Reads a copy of `input`.
  explicit MemoryStream(std::span<const std::uint8_t> input = {},
                        std::size_t write_limit = kNoLimit)
      : owned_(input.begin(), input.end()), input_(owned_), write_limit_(write_limit) {
    rewind();
  }
  explicit MemoryStream(std::string_view input)
      : MemoryStream(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size())) {
  }

  /// Reads `input` where it stands, without a copy: it must outlive the stream.
  static MemoryStream viewing(std::span<const std::uint8_t> input,
                              std::size_t write_limit = kNoLimit) {
    return MemoryStream(input, write_limit, Viewing{});
  }

  /// Reads the input again from its first byte, and forgets what was written, a failure
  /// included. The output keeps its memory, so that writing again allocates nothing.
  void rewind() {
    next_ = input_.data();
    end_ = input_.data() + input_.size();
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

  bool seek(std::int64_t offset, Origin from) override {
    const auto size = static_cast<std::int64_t>(input_.size());
    const std::int64_t target = from == Origin::kStart ? offset : size + offset;
    if (target < 0 || target > size) return false;
    next_ = input_.data() + target;
    return true;
  }
  std::int64_t tell() override { return next_ - input_.data(); }

  const std::vector<std::uint8_t>& output() const { return output_; }
  std::string output_text() const { return {output_.begin(), output_.end()}; }

 protected:
  bool refill() override { return false; }

 private:
  struct Viewing {};
  MemoryStream(std::span<const std::uint8_t> input, std::size_t write_limit, Viewing)
      : input_(input), write_limit_(write_limit) {
    rewind();
  }

  std::vector<std::uint8_t> owned_;  // the copy, when the stream reads one
  std::span<const std::uint8_t> input_;
  std::vector<std::uint8_t> output_;
  std::size_t write_limit_;
  bool failed_ = false;
};
