// The buffered reading that every Stream shares.
#include "platform/stream.h"

#include <algorithm>
#include <cstring>

std::span<const std::uint8_t> Stream::take(std::size_t max) {
  if (next_ == end_ && !refill()) return {};
  const std::size_t n = std::min(max, static_cast<std::size_t>(end_ - next_));
  const std::span<const std::uint8_t> bytes(next_, n);
  next_ += n;
  return bytes;
}

bool Stream::read_line(std::string& line) {
  if (next_ == end_ && !refill()) return false;
  for (;;) {
    const auto available = static_cast<std::size_t>(end_ - next_);
    const void* lf = std::memchr(next_, '\n', available);
    const std::size_t n =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - next_) + 1
                      : available;
    line.append(reinterpret_cast<const char*>(next_), n);
    next_ += n;
    if (lf != nullptr || !refill()) return true;
  }
}
