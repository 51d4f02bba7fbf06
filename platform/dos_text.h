// DOS text streams over any stream: CR LF line ends, Ctrl-Z as the end of a text file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/stream.h"

inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kCtrlZ = 0x1A;
/// The UTF-8 byte-order mark that a text file may begin with.
inline constexpr std::array<std::uint8_t, 3> kByteOrderMark{0xEF, 0xBB, 0xBF};

/// What the text reader leaves out of the bytes it reads.
enum class DroppedBytes : std::uint8_t {
  kMark,             // the byte-order mark the bytes begin with
  kCarriageReturns,  // a run of carriage returns
  kCtrlZTail,        // the Ctrl-Z that ends the text and everything behind it (end: kToTheEnd)
};

/// Told of each range of the bytes that the text reader drops, in order, before any text
/// behind it is read. Offsets count the bytes read from the start.
class DropListener {
 public:
  static constexpr std::size_t kToTheEnd = static_cast<std::size_t>(-1);
  virtual void dropped(std::size_t begin, std::size_t end, DroppedBytes what) = 0;

 protected:
  DropListener() = default;
  DropListener(const DropListener&) = default;
  DropListener& operator=(const DropListener&) = default;
  ~DropListener() = default;
};

/// Where the text that a DosTextReader gives stands in its bytes, from the drops it tells: each
/// drop is held only until an offset behind it has been asked for, so that no more is held than
/// the drops of the text read ahead, whatever the length of the bytes.
class TextPlaces {
 public:
  /// The reader dropped the bytes [begin, end); told in order.
  void dropped(std::size_t begin, std::size_t end);
  /// Where the character at `at` of the text stands in the bytes: behind every byte dropped
  /// before it. Asked for in increasing order.
  std::size_t byte_offset(std::size_t at);
  /// Where a drop that begins at byte `begin`, the next to be told, stands in the text.
  std::size_t text_offset(std::size_t begin) const { return begin - told_; }

 private:
  struct Drop {
    std::size_t at;  // in the text
    std::size_t size;
  };
  std::deque<Drop> ahead_;  // told, and not yet passed
  std::size_t told_ = 0;    // the bytes of the drops told
  std::size_t passed_ = 0;  // ... and of those passed
};

/// Reads text: a UTF-8 byte-order mark (EF BB BF) that the bytes begin with is dropped, every
/// carriage return is dropped wherever it stands, and the first Ctrl-Z ends the text for good.
/// A read of the bytes that fails makes a read of the text fail. What it drops it tells
/// `drops`, where one is given. The bytes are read into a buffer of its own, a block at a time,
/// and what it drops leaves the block where it lies.
class DosTextReader final : public InputStream {
 public:
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the buffer is left unset
  explicit DosTextReader(InputStream& bytes, DropListener* drops = nullptr)
      : bytes_(bytes), drops_(drops) {}

 protected:
  bool refill() override;

 private:
  InputStream& bytes_;
  DropListener* drops_;
  std::size_t buffer_at_ = 0;  // where the buffer's first byte stands in the bytes
  std::size_t held_ = 0;       // the first bytes, kept while they may begin a mark
  bool past_mark_ = false;     // the first bytes have been checked for the mark
  bool ended_ = false;
  // Left unset, like every buffer here: bytes are stored before they are read, and pages
  // that are never written cost no memory.
  std::array<std::uint8_t, 16384> buffer_;
};

/// Writes text: a carriage return goes before every line feed; nothing else changes.
class DosTextWriter final : public OutputStream {
 public:
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the buffer is left unset
  explicit DosTextWriter(OutputStream& bytes) : bytes_(bytes) {}
  ~DosTextWriter() override { flush(); }

  void write(std::span<const std::uint8_t> bytes) override;
  bool flush() override;
  bool failed() const override { return bytes_.failed(); }

 private:
  OutputStream& bytes_;
  std::size_t used_ = 0;
  // Room for a whole block with every byte a line feed: half the buffer is taken at a time.
  // The console's messages fit it, and a conversion's output comes in pieces of 512 bytes.
  std::array<std::uint8_t, 1024> buffer_;
};
