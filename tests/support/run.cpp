// Test helpers for running conversions over memory.
#include "tests/support/run.h"

#include <cstdio>
#include <stdexcept>

#include "convert/state.h"
#include "driver/command_line.h"
#include "image/format.h"
#include "image/header.h"
#include "platform/console.h"
#include "platform/memory_stream.h"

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

std::string hex(std::string_view bytes) { return hex(bytes_of(bytes)); }

Bytes unhex(std::string_view text) {
  Bytes bytes;
  std::string digits;
  for (const char c : text) {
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
  records_.push_back(static_cast<std::uint8_t>(body.size() + 4));
  records_.push_back(static_cast<std::uint8_t>(number & 0xFF));
  records_.push_back(static_cast<std::uint8_t>(number >> 8));
  records_.insert(records_.end(), body.begin(), body.end());
  records_.push_back(0x0D);
  return *this;
}

ImageBuilder& ImageBuilder::raw(std::string_view bytes_hex) {
  const Bytes bytes = unhex(bytes_hex);
  records_.insert(records_.end(), bytes.begin(), bytes.end());
  return *this;
}

ImageBuilder& ImageBuilder::autorun() {
  autorun_ = true;
  return *this;
}

ImageBuilder& ImageBuilder::covering(std::uint16_t count) {
  covering_ = count;
  return *this;
}

Bytes ImageBuilder::covered() const {
  Bytes bytes = records_;
  bytes.push_back(0x01);
  return bytes;
}

Bytes ImageBuilder::bytes() const {
  const Bytes covered_bytes = covered();
  const std::size_t count = covering_.value_or(covered_bytes.size());
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count && i < covered_bytes.size(); ++i) sum += covered_bytes[i];
  const auto length = static_cast<std::uint16_t>(count | (autorun_ ? 0x8000 : 0));
  Bytes image = {'B',
                 'F',
                 '0',
                 static_cast<std::uint8_t>(sum & 0xFF),
                 static_cast<std::uint8_t>((sum >> 8) & 0xFF),
                 static_cast<std::uint8_t>(length & 0xFF),
                 static_cast<std::uint8_t>(length >> 8)};
  image.insert(image.end(), covered_bytes.begin(), covered_bytes.end());
  image.resize(8192, 0);
  return image;
}

namespace {

Conversion run(Operation operation, std::span<const std::uint8_t> input, bool autorun,
               std::size_t write_limit, Reading reading) {
  MemoryStream console;
  MemoryStream in(input);
  in.read_in_pieces(reading.piece);
  in.fail_reading_at(reading.fail_at);
  MemoryStream out({}, write_limit);
  console_redirect(&console);
  g_autorun = autorun ? 1 : 0;
  g_header = {};
  run_conversion(operation, in, out);
  Conversion result;
  result.keep_output = console_report().keep_output;
  result.status = finish_conversion(!out.failed());
  console_flush();
  console_redirect(nullptr);
  g_autorun = 0;
  g_header = {};
  result.output = out.output();
  result.console = console.output_text();
  return result;
}

}  // namespace

Conversion Conversion::decode(std::span<const std::uint8_t> image, std::size_t write_limit,
                              Reading reading) {
  return run(Operation::kDecode, image, false, write_limit, reading);
}

Conversion Conversion::encode(std::string_view listing, bool autorun, std::size_t write_limit,
                              Reading reading) {
  return run(Operation::kEncode, bytes_of(listing), autorun, write_limit, reading);
}
