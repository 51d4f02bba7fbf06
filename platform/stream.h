// The two stream seams the conversions use: bytes read, through a buffer, and bytes written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

inline constexpr int kEof = -1;

enum class Origin { kStart, kEnd };

/// Bytes read. Reading goes through a buffer that the concrete stream refills, so get() costs no
/// call per byte.
class InputStream {
 public:
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  virtual ~InputStream() = default;

  /// The next byte, 0 to 255, or kEof once the stream has ended or a read has failed (and from
  /// then on); read_failed() tells the two apart.
  int get() {
    if (next_ == end_ && !refill()) return kEof;
    return *next_++;
  }

  /// Up to `max` bytes that are ready, consumed; empty only at the end of the stream or once a
  /// read has failed.
  std::span<const std::uint8_t> take(std::size_t max);

  /// The bytes up to and including the next line feed, or all the bytes that are ready when no
  /// line feed is among them, consumed; empty only at the end of the stream or once a read has
  /// failed. A line that lies wholly in the buffer comes whole; any other comes in pieces, the
  /// last of which ends with the line feed (or the stream). The bytes last until the next read.
  std::span<const std::uint8_t> take_line() {
    if (next_ == end_ && !refill()) return {};
    const std::uint8_t* const from = next_;
    const void* lf = std::memchr(from, '\n', static_cast<std::size_t>(end_ - from));
    next_ = lf != nullptr ? static_cast<const std::uint8_t*>(lf) + 1 : end_;
    return {from, next_};
  }

  /// Up to into.size() bytes (at least one) copied into `into`, consumed: those that are ready,
  /// else as many as one read gives, straight into `into` where the stream can read so (a file
  /// does, past its buffer). 0 only at the end of the stream or once a read has failed.
  std::size_t read(std::span<std::uint8_t> into);

  /// A read went wrong (not the end of the stream): what it would have given is lost, and the
  /// stream gives nothing more.
  bool read_failed() const { return read_failed_; }

  /// Streams that can seek override these two; the others report failure.
  virtual bool seek(std::int64_t /*offset*/, Origin /*from*/) { return false; }
  virtual std::int64_t tell() { return -1; }

 protected:
  InputStream() = default;
  /// Makes bytes ready with ready() and returns true; false at the end of the stream, and when
  /// a read fails, which it tells with fail_reading().
  virtual bool refill() = 0;
  /// For read(), with no byte ready: reads into `into` and gives the count, as refill() would
  /// (0 at the end of the stream, and when a read fails). This one refills and copies.
  virtual std::size_t read_unbuffered(std::span<std::uint8_t> into);

  /// The bytes [from, to) are the next to be read; they must last until the next refill.
  void ready(const std::uint8_t* from, const std::uint8_t* to) {
    next_ = from;
    end_ = to;
  }
  /// How many bytes are ready and not yet read.
  std::size_t unread() const { return static_cast<std::size_t>(end_ - next_); }
  /// The next byte to be read, among those made ready.
  const std::uint8_t* next() const { return next_; }
  /// A read failed: nothing more is given.
  void fail_reading() {
    read_failed_ = true;
    next_ = end_ = nullptr;
  }
  /// The stream reads again from where it now stands, after a rewind.
  void clear_failure() { read_failed_ = false; }

 private:
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool read_failed_ = false;
};

/// Bytes written, handed to the concrete stream in blocks.
class OutputStream {
 public:
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  virtual ~OutputStream() = default;

  virtual void write(std::span<const std::uint8_t> bytes) = 0;
  /// Hands buffered output on; false when a write has failed.
  virtual bool flush() { return !failed(); }
  /// A write or flush went wrong; what follows is dropped.
  virtual bool failed() const = 0;

 protected:
  OutputStream() = default;
};
