// DosTextReader and DosTextWriter: the text-mode rules, in blocks.
#include "platform/dos_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Copies [from, to) to `out` with a carriage return before every line feed, and returns where
// the copy ends. The C library's memchr finds the line feeds many bytes at a time.
std::uint8_t* copy_adding_crs(const std::uint8_t* from, const std::uint8_t* const to,
                              std::uint8_t* out) {
  while (const void* found = std::memchr(from, kLineFeed, static_cast<std::size_t>(to - from))) {
    const auto* const at = static_cast<const std::uint8_t*>(found);
    out = std::copy(from, at, out);
    *out++ = kCarriageReturn;
    *out++ = kLineFeed;
    from = at + 1;
  }
  return std::copy(from, to, out);
}

// Drops every `mark` of [first, to), the first of which stands at `first`, where they lie: the
// bytes between them move up behind the ones before. Returns the new end; `dropped` is told
// each run of marks by where it stood. The C library's memchr finds the marks many bytes at a
// time, and a run goes eight at a time: a text of nothing but carriage returns costs no call
// for each.
template <class Dropped>
std::uint8_t* drop_marks(std::uint8_t* const first, const std::uint8_t* const to, std::uint8_t mark,
                         const Dropped& dropped) {
  const std::uint64_t eight_marks = std::uint64_t{0x0101010101010101} * mark;
  std::uint8_t* out = first;
  const std::uint8_t* from = first;
  for (;;) {
    const std::uint8_t* const run = from;
    for (std::uint64_t word = 0; to - from >= 8; from += 8) {
      std::memcpy(&word, from, sizeof word);
      if (word != eight_marks) break;
    }
    while (from != to && *from == mark) ++from;
    dropped(run, from);
    const void* const next = std::memchr(from, mark, static_cast<std::size_t>(to - from));
    const auto* const stop = next != nullptr ? static_cast<const std::uint8_t*>(next) : to;
    std::memmove(out, from, static_cast<std::size_t>(stop - from));
    out += stop - from;
    if (next == nullptr) return out;
    from = stop;
  }
}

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
    std::uint8_t* from = buffer_.data();
    const std::size_t read = bytes_.read(std::span(buffer_).subspan(held_));
    if (read == 0) {
      ended_ = true;
      if (bytes_.read_failed()) {
        fail_reading();
        return false;
      }
      // A text of one or two bytes of what began like a mark: they are the text.
      ready(from, from + held_);
      return held_ > 0;
    }
    std::uint8_t* to = from + held_ + read;
    if (!past_mark_) {
      // The mark is looked for in the bytes as they stand, before any other rule; it may come
      // in several reads.
      std::size_t k = 0;
      while (from + k != to && k < kByteOrderMark.size() && from[k] == kByteOrderMark[k]) ++k;
      if (k == kByteOrderMark.size()) {
        if (drops_ != nullptr) drops_->dropped(0, kByteOrderMark.size(), DroppedBytes::kMark);
        from += k;
      } else if (from + k == to) {
        held_ = k;
        continue;
      }
      past_mark_ = true;
      held_ = 0;
    }
    const std::size_t at = buffer_at_;  // where buffer_[0] stands in the bytes
    buffer_at_ += static_cast<std::size_t>(to - buffer_.data());
    std::size_t end_at = DropListener::kToTheEnd;  // where the Ctrl-Z stands, if it does
    if (const void* z = std::memchr(from, kCtrlZ, static_cast<std::size_t>(to - from))) {
      to = from + (static_cast<const std::uint8_t*>(z) - from);
      end_at = at + static_cast<std::size_t>(to - buffer_.data());
      ended_ = true;
    }
    // The carriage returns go where they stand: what follows each run moves up behind the
    // text before it.
    if (auto* const cr = static_cast<std::uint8_t*>(
            std::memchr(from, kCarriageReturn, static_cast<std::size_t>(to - from)))) {
      const auto dropped = [&](const std::uint8_t* begin, const std::uint8_t* end) {
        if (drops_ == nullptr) return;
        drops_->dropped(at + static_cast<std::size_t>(begin - buffer_.data()),
                        at + static_cast<std::size_t>(end - buffer_.data()),
                        DroppedBytes::kCarriageReturns);
      };
      to = drop_marks(cr, to, kCarriageReturn, dropped);
    }
    if (drops_ != nullptr && end_at != DropListener::kToTheEnd) {
      drops_->dropped(end_at, DropListener::kToTheEnd, DroppedBytes::kCtrlZTail);
    }
    if (from != to) {
      ready(from, to);
      return true;
    }
  }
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
        copy_adding_crs(bytes.data(), bytes.data() + n, buffer_.data() + used_);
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
