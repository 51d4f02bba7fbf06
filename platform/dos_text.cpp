// DosTextReader and DosTextWriter: the text-mode rules, in blocks.
#include "platform/dos_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Copies [from, to) to `out` with every `mark` byte replaced by the bytes of `replacement`
// (none, to drop it), and returns where the copy ends; `dropped` is given each run of marks
// that is dropped. The C library's memchr finds the marks many bytes at a time.
template <std::size_t kSize, class Dropped>
std::uint8_t* copy_replacing(const std::uint8_t* from, const std::uint8_t* const to,
                             std::uint8_t* out, std::uint8_t mark,
                             const std::array<std::uint8_t, kSize>& replacement,
                             const Dropped& dropped) {
  while (const void* found = std::memchr(from, mark, static_cast<std::size_t>(to - from))) {
    const auto* const at = static_cast<const std::uint8_t*>(found);
    out = std::copy(replacement.begin(), replacement.end(), std::copy(from, at, out));
    from = at + 1;
    // Marks that are dropped go by the run, eight at a time: a text of nothing but carriage
    // returns costs no call for each.
    if constexpr (kSize == 0) {
      const std::uint64_t eight_marks = std::uint64_t{0x0101010101010101} * mark;
      for (std::uint64_t word = 0; to - from >= 8; from += 8) {
        std::memcpy(&word, from, sizeof word);
        if (word != eight_marks) break;
      }
      while (from != to && *from == mark) ++from;
      dropped(at, from);
    }
  }
  return std::copy(from, to, out);
}

inline constexpr std::array<std::uint8_t, 0> kNothing{};
inline constexpr std::array<std::uint8_t, 2> kCrLf{kCarriageReturn, kLineFeed};
inline constexpr std::array<std::uint8_t, 3> kByteOrderMark{0xEF, 0xBB, 0xBF};

}  // namespace

void TextPlaces::dropped(std::size_t begin, std::size_t end) {
  ahead_.push_back({text_offset(begin), end - begin});
  told_ += end - begin;
}

std::size_t TextPlaces::byte_offset(std::size_t at) {
  for (; !ahead_.empty() && ahead_.front().at <= at; ahead_.pop_front()) {
    passed_ += ahead_.front().size;
  }
  return at + passed_;
}

bool DosTextReader::refill() {
  while (!ended_) {
    std::span<const std::uint8_t> block = held_;
    std::size_t block_at = held_at_;  // where the block stands in the bytes
    held_ = {};
    if (block.empty()) {
      block_at = taken_;
      block = bytes_.take(buffer_.size());
      taken_ += block.size();
      if (block.empty()) {
        ended_ = true;
        if (bytes_.read_failed()) {
          fail_reading();
          return false;
        }
        // A text of one or two bytes of what began like a mark: they are the text.
        if (past_mark_ || mark_seen_ == 0) break;
        ready(kByteOrderMark.data(), kByteOrderMark.data() + mark_seen_);
        return true;
      }
    }
    if (!past_mark_) {
      // The mark is looked for in the bytes as they stand, before any other rule; it may come
      // in several blocks.
      std::size_t k = 0;
      while (k < block.size() && mark_seen_ + k < kByteOrderMark.size() &&
             block[k] == kByteOrderMark[mark_seen_ + k]) {
        ++k;
      }
      if (mark_seen_ + k == kByteOrderMark.size()) {
        past_mark_ = true;
        if (drops_ != nullptr) drops_->dropped(0, kByteOrderMark.size(), DroppedBytes::kMark);
        block = block.subspan(k);
        block_at += k;
        if (block.empty()) continue;
      } else if (k == block.size()) {
        mark_seen_ = static_cast<std::uint8_t>(mark_seen_ + k);
        continue;
      } else {
        past_mark_ = true;
        if (mark_seen_ > 0) {  // the bytes that looked like a mark go first, then this block
          held_ = block;
          held_at_ = block_at;
          ready(kByteOrderMark.data(), kByteOrderMark.data() + mark_seen_);
          return true;
        }
      }
    }
    std::size_t end_at = DropListener::kToTheEnd;  // where the Ctrl-Z stands, if it does
    if (const void* z = std::memchr(block.data(), kCtrlZ, block.size())) {
      block =
          block.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - block.data()));
      end_at = block_at + block.size();
      ended_ = true;
    }
    const std::uint8_t* const from = block.data();
    const std::uint8_t* const to = from + block.size();
    const auto* const cr =
        static_cast<const std::uint8_t*>(std::memchr(from, kCarriageReturn, block.size()));
    const auto report_end = [&] {
      if (drops_ != nullptr && end_at != DropListener::kToTheEnd) {
        drops_->dropped(end_at, DropListener::kToTheEnd, DroppedBytes::kCtrlZTail);
      }
    };
    if (cr == nullptr) {
      report_end();
      if (from == to) continue;  // Ctrl-Z came first
      // Nothing to drop: the block is read where it stands. It stays valid until the next
      // take(), which only this function makes.
      ready(from, to);
      return true;
    }
    // The copy never gets ahead of the bytes read, so the buffer holds it.
    const auto dropped = [&](const std::uint8_t* begin, const std::uint8_t* end) {
      if (drops_ == nullptr) return;
      drops_->dropped(block_at + static_cast<std::size_t>(begin - from),
                      block_at + static_cast<std::size_t>(end - from),
                      DroppedBytes::kCarriageReturns);
    };
    std::uint8_t* const last = copy_replacing(cr, to, std::copy(from, cr, buffer_.data()),
                                              kCarriageReturn, kNothing, dropped);
    report_end();
    if (last != buffer_.data()) {
      ready(buffer_.data(), last);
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
        copy_replacing(bytes.data(), bytes.data() + n, buffer_.data() + used_, kLineFeed, kCrLf,
                       [](const std::uint8_t*, const std::uint8_t*) {});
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
