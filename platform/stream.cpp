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

std::optional<std::string_view> Stream::read_line_across(std::string& spill) {
  const auto find_line_feed = [this] {
    return static_cast<const std::uint8_t*>(
        std::memchr(next_, '\n', static_cast<std::size_t>(end_ - next_)));
  };
  const auto text_of = [](const std::uint8_t* from, const std::uint8_t* to) {
    return std::string_view(reinterpret_cast<const char*>(from),
                            static_cast<std::size_t>(to - from));
  };
  const std::uint8_t* lf = nullptr;
  if (next_ == end_) {  // nothing was buffered: the refill may hold the whole line
    if (!refill()) return std::nullopt;
    lf = find_line_feed();
    if (lf != nullptr) {
      const std::string_view line = text_of(next_, lf + 1);
      next_ = lf + 1;
      return line;
    }
  }
  // The line goes on past the buffer, whose bytes the next refill replaces: it is collected.
  spill.assign(text_of(next_, end_));
  next_ = end_;
  while (refill()) {
    lf = find_line_feed();
    const std::uint8_t* const stop = lf != nullptr ? lf + 1 : end_;
    spill.append(text_of(next_, stop));
    next_ = stop;
    if (lf != nullptr) break;
  }
  return spill;
}
