// DosTextReader and DosTextWriter: the text-mode rules, in blocks.
#include "platform/dos_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const std::uint8_t* find_carriage_return(const std::uint8_t* from, const std::uint8_t* to) {
  return static_cast<const std::uint8_t*>(
      std::memchr(from, kCarriageReturn, static_cast<std::size_t>(to - from)));
}

// Copies [from, to) to `out` without its carriage returns, and returns where the copy ends.
// `out` may be the start of [from, to) or stand before it, but must not overlap it otherwise.
std::uint8_t* drop_carriage_returns(const std::uint8_t* from, const std::uint8_t* const to,
                                    std::uint8_t* out) {
#if defined(__SSE2__)
  // Sixteen bytes a turn: a chunk is stored whole, then the copy keeps the bytes before its
  // first carriage return (all of them when it has none) and the next chunk starts behind it.
  // The copy never gets ahead of the bytes read, so a whole chunk fits where it is stored.
  constexpr std::ptrdiff_t kChunk = 16;
  const __m128i carriage_return = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  while (to - from >= kChunk) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
    const auto found =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, carriage_return)));
    if (found == 0) {
      from += kChunk;
      out += kChunk;
    } else {
      const int kept = std::countr_zero(found);
      from += kept + 1;
      out += kept;
    }
  }
#endif
  for (const std::uint8_t* cr = find_carriage_return(from, to); cr != nullptr;
       cr = find_carriage_return(from, to)) {
    out = std::copy(from, cr, out);
    from = cr + 1;
  }
  return std::copy(from, to, out);
}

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
    const std::uint8_t* const cr = find_carriage_return(from, to);
    if (cr == nullptr) {
      if (from == to) continue;  // Ctrl-Z came first
      // Nothing to drop: the block is read where it stands. It stays valid until the next
      // take(), which only this function makes.
      next_ = from;
      end_ = to;
      return true;
    }
    std::uint8_t* const last = drop_carriage_returns(cr, to, std::copy(from, cr, buffer_.data()));
    if (last != buffer_.data()) {
      next_ = buffer_.data();
      end_ = last;
      return true;
    }
  }
  ended_ = true;
  return false;
}

namespace {

// Copies [from, to) to `out` with a carriage return before every line feed, and returns where
// the copy ends. `out` has room for twice the bytes.
std::uint8_t* add_carriage_returns(const std::uint8_t* from, const std::uint8_t* const to,
                                   std::uint8_t* out) {
#if defined(__SSE2__)
  // Sixteen bytes a turn: a chunk is stored whole, then the copy keeps the bytes before its
  // first line feed (all of them when it has none), a CR LF follows, and the next chunk
  // starts behind the line feed. The copy stays within twice the bytes read, so a whole
  // chunk fits where it is stored.
  constexpr std::ptrdiff_t kChunk = 16;
  const __m128i line_feed = _mm_set1_epi8(static_cast<char>(kLineFeed));
  while (to - from >= kChunk) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feed)));
    if (found == 0) {
      from += kChunk;
      out += kChunk;
    } else {
      const int kept = std::countr_zero(found);
      from += kept + 1;
      out += kept;
      *out++ = kCarriageReturn;
      *out++ = kLineFeed;
    }
  }
#endif
  // Line by line: the text between line feeds is copied as it stands.
  while (from != to) {
    const void* lf = std::memchr(from, kLineFeed, static_cast<std::size_t>(to - from));
    const std::uint8_t* const stop = lf != nullptr ? static_cast<const std::uint8_t*>(lf) : to;
    out = std::copy(from, stop, out);
    if (stop == to) break;
    *out++ = kCarriageReturn;
    *out++ = kLineFeed;
    from = stop + 1;
  }
  return out;
}

}  // namespace

void DosTextWriter::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // Half the buffer per turn, so that each byte has room for the CR it may bring.
    const std::size_t n = std::min(bytes.size(), buffer_.size() / 2);
    if (buffer_.size() - used_ < 2 * n) {
      bytes_.write(std::span(buffer_.data(), used_));
      used_ = 0;
    }
    std::uint8_t* const out =
        add_carriage_returns(bytes.data(), bytes.data() + n, buffer_.data() + used_);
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
