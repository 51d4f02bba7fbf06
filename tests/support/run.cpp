// Test helpers for running conversions over memory.
#include "tests/support/run.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "convert/state.h"
#include "image/format.h"
#include "image/keywords.h"
#include "platform/console.h"

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", b);
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

// The vector from `bytes_of` picks the span overload and lives until that call returns.
std::string hex(std::string_view bytes) { return hex(bytes_of(bytes)); }

Bytes unhex(std::string_view text) {
  Bytes bytes;
  std::string digits;
  for (const char c : text) {
    // Blanks are dropped before digits are paired, so "8 3" and "83" give the same byte.
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  if (!digits.empty()) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string text_of(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

ImageBuilder& ImageBuilder::line(std::uint16_t number, std::string_view body_hex) {
  return line(number, unhex(body_hex));
}

ImageBuilder& ImageBuilder::line(std::uint16_t number, std::span<const std::uint8_t> body) {
  // The length counts itself, the two number bytes and the closing 0x0D, so a two-byte body gives
  // 6. It is a single byte, which limits a body to 251 bytes.
  records_.push_back(static_cast<std::uint8_t>(body.size() + 4));
  records_.push_back(static_cast<std::uint8_t>(number & 0xFF));
  records_.push_back(static_cast<std::uint8_t>(number >> 8));
  records_.insert(records_.end(), body.begin(), body.end());
  records_.push_back(0x0D);
  return *this;
}

// No length, number or 0x0D is added, which lets a test place malformed records among the
// well-formed ones.
ImageBuilder& ImageBuilder::raw(std::string_view bytes_hex) {
  const Bytes bytes = unhex(bytes_hex);
  records_.insert(records_.end(), bytes.begin(), bytes.end());
  return *this;
}

ImageBuilder& ImageBuilder::autorun() {
  autorun_ = true;
  return *this;
}

// Only noted here and applied in `bytes()`, so it may come before or after the records; a later
// call replaces the count.
ImageBuilder& ImageBuilder::covering(std::uint16_t count) {
  covering_ = count;
  return *this;
}

Bytes ImageBuilder::covered() const {
  // The marker goes on a copy, so more records can be added to the builder afterwards.
  Bytes bytes = records_;
  bytes.push_back(0x01);
  return bytes;
}

Bytes ImageBuilder::bytes() const {
  const Bytes covered_bytes = covered();
  // A count set by `covering` goes into the header even when it exceeds the bytes there are; the
  // sum below then stops at the last real byte.
  const std::size_t count = covering_.value_or(covered_bytes.size());
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count && i < covered_bytes.size(); ++i) sum += covered_bytes[i];
  // The top bit of the length carries the autorun flag: 100 covered bytes with autorun give
  // 0x8064.
  const auto length = static_cast<std::uint16_t>(count | (autorun_ ? 0x8000 : 0));
  // The header, then the covered bytes as far as the 8192 bytes reach, then zero fill.
  Bytes image(8192, 0);
  const std::uint8_t header[] = {'B',
                                 'F',
                                 '0',
                                 static_cast<std::uint8_t>(sum & 0xFF),
                                 static_cast<std::uint8_t>((sum >> 8) & 0xFF),
                                 static_cast<std::uint8_t>(length & 0xFF),
                                 static_cast<std::uint8_t>(length >> 8)};
  std::copy(std::begin(header), std::end(header), image.begin());
  // After the 7 header bytes there is room for 8185 covered bytes. The rest is left out here,
  // though the length and checksum still count it.
  const std::size_t fits = std::min(covered_bytes.size(), image.size() - std::size(header));
  std::copy_n(covered_bytes.begin(), fits, image.begin() + std::size(header));
  return image;
}

Bytes ImageBuilder::bytes_running_on(std::size_t size) const {
  Bytes file = bytes();
  const Bytes covered_bytes = covered();
  // The same 8185 bytes that `bytes()` had room for, so the appended part continues exactly where
  // the image stopped.
  const std::size_t in_image = file.size() - 7;
  if (covered_bytes.size() > in_image) {
    file.insert(file.end(), covered_bytes.begin() + static_cast<std::ptrdiff_t>(in_image),
                covered_bytes.end());
  }
  // This cuts as well as fills: a `size` below what has been gathered drops the tail.
  file.resize(size, 0);
  return file;
}

Bytes longest_listing_image() {
  std::uint8_t longest = 0;
  for (std::size_t row = 0; row < kKeywordSearchCount; ++row) {
    // If several rows have the greatest length, the last one's code is used.
    if (kKeywords[row].text.size() == kLongestKeyword) longest = kKeywords[row].code;
  }
  Bytes image = unhex("42 46 30 00 00 00 00 FF FF FF");  // no byte covered, checksum 0
  image.resize(kImageSize, longest);
  return image;
}

ConversionRunner::ConversionRunner(Operation operation, std::span<const std::uint8_t> input,
                                   bool autorun, std::size_t write_limit, Reading reading)
    : operation_(operation),
      autorun_(autorun),
      input_(MemoryInput::viewing(input)),
      output_(write_limit) {
  input_.read_in_pieces(reading.piece);
  input_.fail_reading_at(reading.fail_at);
  // The console now points into this object, which is why the runner cannot be copied.
  console_redirect(&console_);
}

ConversionRunner::~ConversionRunner() {
  // The redirection has to end before `console_` is destroyed, or later output would go to a dead
  // buffer.
  console_redirect(nullptr);
  g_autorun = 0;
  g_header = {};
}

int ConversionRunner::run() {
  // Rewinding the input and emptying both buffers makes each run start alike, so results do not
  // pile up over repeated runs.
  input_.rewind();
  output_.clear();
  console_.clear();
  const StreamConversion result = convert_streams(operation_, input_, output_, autorun_);
  keep_output_ = result.keep_output;
  // Flushed before returning, so that `console()` sees all the text of this run.
  console_flush();
  return result.status;
}

namespace {

Conversion run_once(Operation operation, std::span<const std::uint8_t> input, bool autorun,
                    std::size_t write_limit, Reading reading) {
  ConversionRunner runner(operation, input, autorun, write_limit, reading);
  Conversion result;
  result.status = runner.run();
  // Copied out while the runner lives, since `output()` returns a reference into it; its
  // destructor then resets the shared state on return.
  result.output = runner.output();
  result.console = runner.console();
  result.keep_output = runner.keep_output();
  return result;
}

}  // namespace

Conversion Conversion::decode(std::span<const std::uint8_t> image, std::size_t write_limit,
                              Reading reading) {
  return run_once(Operation::kDecode, image, false, write_limit, reading);
}

Conversion Conversion::encode(std::string_view listing, bool autorun, std::size_t write_limit,
                              Reading reading) {
  // Views the characters as bytes without copying them. The listing need only last for this call,
  // because the runner is gone when `run_once` returns.
  const std::span input(reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size());
  return run_once(Operation::kEncode, input, autorun, write_limit, reading);
}
