// DOS text streams over any Stream: CR LF line ends, Ctrl-Z as the end of a text file.
#pragma once

#include <array>
#include <cstdint>

#include "platform/stream.h"

inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kCtrlZ = 0x1A;

/// Reads text: a UTF-8 byte-order mark (EF BB BF) that the bytes begin with is dropped, every
/// carriage return is dropped wherever it stands, and the first Ctrl-Z ends the text for good.
/// A read of the bytes that fails makes a read of the text fail.
class DosTextReader final : public Stream {
 public:
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the buffer is left unset
  explicit DosTextReader(Stream& bytes) : bytes_(bytes) {}

  void write(std::span<const std::uint8_t> /*bytes*/) override { failed_ = true; }
  bool failed() const override { return failed_; }

 protected:
  bool refill() override;

 private:
  // The block that is to follow the first bytes, which looked like the start of a mark but were
  // not one; they are handed on first, by themselves.
  std::span<const std::uint8_t> held_;
  Stream& bytes_;
  std::uint8_t mark_seen_ = 0;  // the bytes of the mark that the text began with so far
  bool past_mark_ = false;      // the first bytes have been checked for the mark
  bool ended_ = false;
  bool failed_ = false;
  // Left unset, like every buffer here: bytes are stored before they are read, and pages
  // that are never written cost no memory.
  std::array<std::uint8_t, 16384> buffer_;
};

/// Writes text: a carriage return goes before every line feed; nothing else changes.
class DosTextWriter final : public Stream {
 public:
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the buffer is left unset
  explicit DosTextWriter(Stream& bytes) : bytes_(bytes) {}
  ~DosTextWriter() override { flush(); }

  void write(std::span<const std::uint8_t> bytes) override;
  bool flush() override;
  bool failed() const override { return bytes_.failed(); }

 protected:
  bool refill() override { return false; }

 private:
  Stream& bytes_;
  std::size_t used_ = 0;
  // Room for a whole block with every byte a line feed.
  std::array<std::uint8_t, 8192> buffer_;
};
