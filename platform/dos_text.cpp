// DosTextReader and DosTextWriter: the text-mode rules, in blocks.
#include "platform/dos_text.h"

#include <algorithm>
#include <cstring>

bool DosTextReader::refill() {
  while (!ended_) {
    std::span<const std::uint8_t> block = bytes_.take(buffer_.size());
    if (block.empty()) break;
    if (const void* z = std::memchr(block.data(), kCtrlZ, block.size())) {
      block =
          block.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - block.data()));
      ended_ = true;
    }
    const std::uint8_t* from = block.data();
    const std::uint8_t* const to = from + block.size();
    const auto find_cr = [&to](const std::uint8_t* at) {
      return static_cast<const std::uint8_t*>(
          std::memchr(at, kCarriageReturn, static_cast<std::size_t>(to - at)));
    };
    const std::uint8_t* cr = find_cr(from);
    if (cr == nullptr && from != to) {
      // Nothing to drop: the block is read where it stands. It stays valid until the next
      // take(), which only this function makes.
      next_ = from;
      end_ = to;
      return true;
    }
    std::uint8_t* last = buffer_.data();
    for (; cr != nullptr; cr = find_cr(from)) {
      last = std::copy(from, cr, last);
      from = cr + 1;
    }
    last = std::copy(from, to, last);
    if (last != buffer_.data()) {
      next_ = buffer_.data();
      end_ = last;
      return true;
    }
  }
  ended_ = true;
  return false;
}

void DosTextWriter::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // Half the buffer per turn, so that each byte has room for the CR it may bring.
    const std::size_t n = std::min(bytes.size(), buffer_.size() / 2);
    if (buffer_.size() - used_ < 2 * n) {
      bytes_.write(std::span(buffer_.data(), used_));
      used_ = 0;
    }
    // Line by line: the text between line feeds is copied as it stands.
    std::uint8_t* out = buffer_.data() + used_;
    const std::uint8_t* from = bytes.data();
    const std::uint8_t* const to = from + n;
    while (from != to) {
      const void* lf = std::memchr(from, kLineFeed, static_cast<std::size_t>(to - from));
      const std::uint8_t* const stop = lf != nullptr ? static_cast<const std::uint8_t*>(lf) : to;
      out = std::copy(from, stop, out);
      if (stop == to) break;
      *out++ = kCarriageReturn;
      *out++ = kLineFeed;
      from = stop + 1;
    }
    used_ = static_cast<std::size_t>(out - buffer_.data());
    bytes = bytes.subspan(n);
  }
}

bool DosTextWriter::flush() {
  if (used_ > 0) {
    bytes_.write(std::span(buffer_.data(), used_));
    used_ = 0;
  }
  return bytes_.flush();
}
