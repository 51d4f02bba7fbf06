// The buffered reading that every InputStream shares.
#include "platform/stream.h"

#include <algorithm>

std::span<const std::uint8_t> InputStream::take(std::size_t max) {
  if (next_ == end_ && !refill()) return {};
  const std::size_t n = std::min(max, static_cast<std::size_t>(end_ - next_));
  const std::span<const std::uint8_t> bytes(next_, n);
  next_ += n;
  return bytes;
}
