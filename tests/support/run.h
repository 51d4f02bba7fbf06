// Test helpers: hex strings, images built from their records, conversions run in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "platform/memory_stream.h"

using Bytes = std::vector<std::uint8_t>;

/// "83 20 0E": upper-case hex, one blank between bytes.
std::string hex(std::span<const std::uint8_t> bytes);
std::string hex(std::string_view bytes);
/// The bytes of a hex string such as "83 20 0E" (blanks are ignored).
Bytes unhex(std::string_view text);
Bytes bytes_of(std::string_view text);
std::string text_of(std::span<const std::uint8_t> bytes);

/// Builds an image from its line records, filling in the record lengths, the header's length
/// and checksum, the end marker and the zero fill.
class ImageBuilder {
 public:
  /// A record of line `number` whose body is given in hex.
  ImageBuilder& line(std::uint16_t number, std::string_view body_hex);
  ImageBuilder& line(std::uint16_t number, std::span<const std::uint8_t> body);
  /// Bytes put where the records go, as they stand.
  ImageBuilder& raw(std::string_view bytes_hex);
  ImageBuilder& autorun();
  /// Gives the header a length of `count` covered bytes, with the checksum of those bytes.
  ImageBuilder& covering(std::uint16_t count);
  /// The records and the end marker: the bytes that the checksum covers.
  Bytes covered() const;
  /// The whole 8192-byte image.
  Bytes bytes() const;
  /// The image with its covered bytes running on behind its 8192 bytes as far as they go, in a
  /// file of `size` bytes (zero fill behind them).
  Bytes bytes_running_on(std::size_t size) const;

 private:
  Bytes records_;
  bool autorun_ = false;
  std::optional<std::uint16_t> covering_;
};

/// The image that gives the longest listing, kLongestListing bytes: one record of line 65535,
/// whose body of the code of the longest keyword runs to the image's end, which truncates it.
Bytes longest_listing_image();

/// How the input is read: in pieces of at most `piece` bytes per refill, and failing at the
/// read of the byte at `fail_at` (none by default).
struct Reading {
  std::size_t piece = MemoryInput::kNoLimit;
  std::size_t fail_at = MemoryInput::kNoLimit;
};

/// Runs conversions of one input in memory as the driver would, over and over: the input is
/// read where it stands and, after the first run, a run allocates nothing. The console goes to
/// a buffer while the runner lives, and the program-wide state is reset when it goes; so only
/// one runner may live at a time.
class ConversionRunner {
 public:
  /// `input` must outlive the runner. `write_limit`: the output fails once more bytes than
  /// this are written.
  ConversionRunner(Operation operation, std::span<const std::uint8_t> input, bool autorun = false,
                   std::size_t write_limit = MemoryInput::kNoLimit, Reading reading = {});
  ~ConversionRunner();
  ConversionRunner(const ConversionRunner&) = delete;
  ConversionRunner& operator=(const ConversionRunner&) = delete;

  /// One conversion; the exit status the driver would give.
  int run();
  /// What the last run wrote to the output stream.
  const Bytes& output() const { return output_.output(); }
  /// What the last run printed, CR LF included.
  std::string console() const { return console_.output_text(); }
  /// The driver would keep what the last run wrote (else a file stays as it was).
  bool keep_output() const { return keep_output_; }

 private:
  Operation operation_;
  bool autorun_;
  MemoryInput input_;
  MemoryOutput output_;
  MemoryOutput console_;
  bool keep_output_ = false;
};

/// One conversion run in memory, as the driver would run it, with the program-wide state
/// reset afterwards.
struct Conversion {
  /// `write_limit`: the output fails once more bytes than this are written.
  static constexpr std::size_t kNoLimit = MemoryInput::kNoLimit;

  static Conversion decode(std::span<const std::uint8_t> image,
                           std::size_t write_limit = MemoryInput::kNoLimit, Reading reading = {});
  static Conversion encode(std::string_view listing, bool autorun = false,
                           std::size_t write_limit = MemoryInput::kNoLimit, Reading reading = {});

  Bytes output;             // what was written to the output stream
  std::string console;      // what was printed, CR LF included
  int status = 0;           // the exit status the driver would give
  bool keep_output = true;  // the driver keeps what was written (else a file stays as it was)

  std::string output_text() const { return text_of(output); }
};
