// Benchmark inputs and a conversion run in memory, without copies or files in the timed part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "platform/stream.h"

using Bytes = std::vector<std::uint8_t>;

/// Reads bytes that it does not own, and keeps what is written in a buffer that is reused.
class BenchStream final : public Stream {
 public:
  explicit BenchStream(std::span<const std::uint8_t> input = {});

  /// Starts reading the input again and forgets the output.
  void rewind();
  const Bytes& output() const { return output_; }

  void write(std::span<const std::uint8_t> bytes) override;
  bool failed() const override { return false; }
  bool seek(std::int64_t offset, Origin from) override;
  std::int64_t tell() override { return next_ - input_.data(); }

 protected:
  bool refill() override { return false; }

 private:
  std::span<const std::uint8_t> input_;
  Bytes output_;
};

/// Runs conversions over one input, as the driver would but in memory; the console goes to
/// a sink for as long as the runner lives.
class ConversionRunner {
 public:
  ConversionRunner(Operation operation, std::span<const std::uint8_t> input);
  ~ConversionRunner();
  ConversionRunner(const ConversionRunner&) = delete;
  ConversionRunner& operator=(const ConversionRunner&) = delete;

  /// One conversion; the exit status the driver would give.
  int run();
  const Bytes& output() const { return output_.output(); }
  /// What the last run printed, CR LF included.
  std::string console() const;

 private:
  Operation operation_;
  BenchStream input_;
  BenchStream output_;
  BenchStream console_;
};

/// The lines of a long corpus program while they fit, then a remark whose body takes the
/// program to its limit: 7667 bytes of records, the most an image holds.
std::string largest_listing();
/// A corpus file, read whole; `name` is relative to the corpus folder.
std::string corpus_file(const char* name);
/// The image that the encoder makes of `listing`; empty when it refuses the listing.
Bytes encode(const std::string& listing);
/// The listing that the decoder makes of `image`.
std::string decode(const Bytes& image);
Bytes bytes_of(const std::string& text);
