// The buffered reading that every InputStream shares.
#include "platform/stream.h"

#include <algorithm>
#include <cstring>

// Hands out the bytes between next_ and end_, turning to the concrete stream only once none are
// left, so a call may give fewer than asked.
std::span<const std::uint8_t> InputStream::take(std::size_t max) {
  if (next_ == end_ && !refill()) return {};
  const std::size_t n = std::min(max, static_cast<std::size_t>(end_ - next_));
  const std::span<const std::uint8_t> bytes(next_, n);
  next_ += n;
  return bytes;
}

std::size_t InputStream::read(std::span<std::uint8_t> into) {
  // Bytes still ready must go first, or they would come out of order.
  if (next_ == end_) return read_unbuffered(into);
  const std::size_t n = std::min(into.size(), static_cast<std::size_t>(end_ - next_));
  std::memcpy(into.data(), next_, n);
  next_ += n;
  return n;
}

std::size_t InputStream::read_unbuffered(std::span<std::uint8_t> into) {
  if (!refill()) return 0;
  // refill() returning true has left bytes ready, so read() copies them instead of calling back
  // here.
  return read(into);
}
