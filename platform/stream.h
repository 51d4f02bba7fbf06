// Stream: the few byte-stream operations the conversions use, buffered for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr int kEof = -1;

enum class Origin { kStart, kEnd };

/// A byte stream. Reading goes through a buffer that the concrete stream refills, so get()
/// costs no call per byte; writing is handed to the concrete stream in blocks.
class Stream {
 public:
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  virtual ~Stream() = default;

  /// The next byte, 0 to 255, or kEof once the stream has ended (and from then on).
  int get() {
    if (next_ == end_ && !refill()) return kEof;
    return *next_++;
  }

  /// Up to `max` bytes that are ready, consumed; empty only at the end of the stream.
  std::span<const std::uint8_t> take(std::size_t max);

  /// The bytes up to and including the next line feed, or up to the end of the stream; nothing
  /// once the stream has ended. A line that lies wholly in the buffer is seen where it stands,
  /// any other is collected in `spill`; either way the view lasts until the next read.
  std::optional<std::string_view> read_line(std::string& spill) {
    const std::uint8_t* const from = next_;
    const void* lf =
        from != end_ ? std::memchr(from, '\n', static_cast<std::size_t>(end_ - from)) : nullptr;
    if (lf == nullptr) return read_line_across(spill);
    next_ = static_cast<const std::uint8_t*>(lf) + 1;
    return std::string_view(reinterpret_cast<const char*>(from),
                            static_cast<std::size_t>(next_ - from));
  }

  virtual void write(std::span<const std::uint8_t> bytes) = 0;
  /// Hands buffered output on; false when a write has failed.
  virtual bool flush() { return !failed(); }
  /// A write or flush went wrong; what follows is dropped.
  virtual bool failed() const = 0;
  /// Streams that can seek override these two; the others report failure.
  virtual bool seek(std::int64_t /*offset*/, Origin /*from*/) { return false; }
  virtual std::int64_t tell() { return -1; }

 protected:
  Stream() = default;
  /// Makes bytes ready in [next_, end_); false at the end of the stream.
  virtual bool refill() = 0;

  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;

 private:
  // read_line when the buffer holds no line feed: it is empty, or the line goes on past it.
  std::optional<std::string_view> read_line_across(std::string& spill);
};
