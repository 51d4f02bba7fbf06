// DosTextReader and DosTextWriter: the text-mode rules, in blocks.
#include "platform/dos_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Copies [from, to) to `out` with every `mark` byte replaced by the bytes of `replacement`
// (none, to drop it), and returns where the copy ends. The C library's memchr finds the marks
// many bytes at a time.
template <std::size_t kSize>
std::uint8_t* copy_replacing(const std::uint8_t* from, const std::uint8_t* const to,
                             std::uint8_t* out, std::uint8_t mark,
                             const std::array<std::uint8_t, kSize>& replacement) {
  while (const void* found = std::memchr(from, mark, static_cast<std::size_t>(to - from))) {
    const auto* const at = static_cast<const std::uint8_t*>(found);
    out = std::copy(replacement.begin(), replacement.end(), std::copy(from, at, out));
    from = at + 1;
  }
  return std::copy(from, to, out);
}

inline constexpr std::array<std::uint8_t, 0> kNothing{};
inline constexpr std::array<std::uint8_t, 2> kCrLf{kCarriageReturn, kLineFeed};

}  // namespace

bool DosTextReader::refill() {
  while (!ended_) {
    std::span<const std::uint8_t> block = bytes_.take(buffer_.size());
    if (block.empty()) break;
    if (const void* z = std::memchr(block.data(), kCtrlZ, block.size())) {
      block =
          block.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - block.data()));
      ended_ = true;
    }
    const std::uint8_t* const from = block.data();
    const std::uint8_t* const to = from + block.size();
    const auto* const cr =
        static_cast<const std::uint8_t*>(std::memchr(from, kCarriageReturn, block.size()));
    if (cr == nullptr) {
      if (from == to) continue;  // Ctrl-Z came first
      // Nothing to drop: the block is read where it stands. It stays valid until the next
      // take(), which only this function makes.
      next_ = from;
      end_ = to;
      return true;
    }
    // The copy never gets ahead of the bytes read, so the buffer holds it.
    std::uint8_t* const last =
        copy_replacing(cr, to, std::copy(from, cr, buffer_.data()), kCarriageReturn, kNothing);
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
    std::uint8_t* const out =
        copy_replacing(bytes.data(), bytes.data() + n, buffer_.data() + used_, kLineFeed, kCrLf);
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
