// encode_listing: a listing to an 8192-byte program image.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "convert/convert.h"
#include "driver/messages.h"
#include "driver/state.h"
#include "image/header.h"
#include "image/keywords.h"
#include "platform/console.h"

namespace {

// Room for the longest body that is stored, and for the three bytes that may overrun it
// before the line is refused.
inline constexpr std::size_t kBodyBufferSize = 256;
static_assert(kMaxBodySize + 3 <= kBodyBufferSize);

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal value at `pos`: white space skipped, one optional sign, then digits; no digits
// give 0, and values beyond the signed 32-bit range stop at its ends.
std::int32_t decimal_at(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int64_t limit = negative ? kMax + 1 : kMax;
  std::int64_t value = 0;
  for (; pos < text.size() && is_digit(text[pos]); ++pos) {
    value = std::min(limit, value * 10 + (text[pos] - '0'));
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Records keep the low 16 bits of line numbers and number tokens.
constexpr std::uint16_t low_16_bits(std::int32_t value) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the buffer is left unset
struct Body {
  std::array<std::uint8_t, kBodyBufferSize> bytes;  // stored before it is read
  std::size_t size = 0;

  std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

enum class Tokenized { kStored, kTooLong, kUnstorable };

// Turns one lower-cased line text into body bytes: keyword codes, number tokens after the
// keywords that take a line number, and every other character as itself. The text and the
// body are walked with local pointers, which stay in registers while the bytes are stored.
Tokenized tokenize(std::string_view text, Body& body) {
  const char* at = text.data();
  const char* const end = at + text.size();
  std::uint8_t* const first = body.bytes.data();
  std::uint8_t* out = first;
  const auto result = [&](Tokenized outcome) {
    body.size = static_cast<std::size_t>(out - first);
    return outcome;
  };
  std::uint8_t last_code = 0;  // only a keyword changes it
  while (at != end) {
    // Keywords are found wherever they stand: inside names, strings and remarks alike.
    if (const KeywordEntry* keyword =
            match_keyword(std::string_view(at, static_cast<std::size_t>(end - at)))) {
      *out++ = keyword->code;
      at += keyword->text.size();
      last_code = keyword->code;
    } else if (is_digit(*at) && takes_line_number(last_code)) {
      // The token takes everything up to the next blank, digit or not; with no blank after
      // it, it ends the body.
      const std::uint16_t n =
          low_16_bits(decimal_at(text, static_cast<std::size_t>(at - text.data())));
      *out++ = kNumberToken;
      put_u16le(n, out);
      out += 2;
      at = static_cast<const char*>(std::memchr(at, ' ', static_cast<std::size_t>(end - at)));
      if (at == nullptr) {
        at = end;
      }
    } else {
      // Such a byte would be read back as a keyword or a number token.
      const auto c = static_cast<std::uint8_t>(*at++);
      if (c == kNumberToken || is_keyword_code(c)) return result(Tokenized::kUnstorable);
      *out++ = c;
    }
    if (static_cast<std::size_t>(out - first) > kMaxBodySize) return result(Tokenized::kTooLong);
  }
  return result(Tokenized::kStored);
}

// The text of a listing line: behind its first blank and the blanks that follow it, without
// the line feed, lower-cased in place. Empty when the line holds nothing to store.
std::string_view line_text(std::string& line) {
  std::size_t begin = line.find(' ');
  if (begin == std::string::npos) return {};
  begin = line.find_first_not_of(' ', begin);
  if (begin == std::string::npos) return {};
  std::size_t end = line.size();
  if (line[end - 1] == '\n') --end;
  // Without a branch, so that the compiler can lower-case many characters at a time.
  char* const text = line.data();
  for (std::size_t i = begin; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool upper = static_cast<unsigned char>(c - 'A') <= 'Z' - 'A';
    text[i] = static_cast<char>(c + (upper ? 'a' - 'A' : 0));
  }
  return std::string_view(line).substr(begin, end - begin);
}

void write_image(std::span<const std::uint8_t> records) {
  static constexpr std::array<std::uint8_t, kImageSize> kZeros{};
  const std::uint8_t end_marker[] = {kEndMarker};
  g_header.magic = kMagic;
  g_header.version = kFormatVersion;
  // The covered bytes are the records and the end marker.
  g_header.checksum = static_cast<std::uint16_t>(checksum_of(records) + kEndMarker);
  g_header.length = static_cast<std::uint16_t>(records.size() + 1);
  if (g_autorun != 0) g_header.length |= kAutorunFlag;

  g_output->write(header_bytes(g_header));
  g_output->write(records);
  g_output->write(end_marker);
  g_output->write(std::span(kZeros).first(kImageSize - kHeaderSize - records.size() - 1));
}

}  // namespace

void encode_listing() {
  // The whole program is built here and written only at the end, so a refused listing
  // leaves the output empty.
  const std::unique_ptr<std::uint8_t[]> program(new (std::nothrow)
                                                    std::uint8_t[kProgramBufferSize]);
  if (!program) {
    fail_text(format_text(kNoBuffer, static_cast<int>(kProgramBufferSize)));
    return;
  }
  std::size_t prog_len = 0;

  std::string line;  // a line is read whole, however long
  Body body;
  for (line.clear(); g_input->read_line(line); line.clear()) {
    const std::string_view text = line_text(line);
    if (text.empty()) continue;
    const std::uint16_t line_number = low_16_bits(decimal_at(line, 0));

    switch (tokenize(text, body)) {
      case Tokenized::kStored:
        break;
      case Tokenized::kTooLong:
        fail(format_text(kLineTooLong, line_number));
        return;
      case Tokenized::kUnstorable:
        fail(format_text(kUnstorableByte, line_number));
        return;
    }
    if (prog_len + body.size > kProgramLimit) {
      fail(kProgramTooLong);
      return;
    }

    // The record length counts itself, the line number and the line end: body + 4.
    std::uint8_t* const record = program.get() + prog_len;
    record[0] = static_cast<std::uint8_t>(body.size + kRecordOverhead);
    put_u16le(line_number, record + 1);
    std::memcpy(record + 3, body.bytes.data(), body.size);
    record[3 + body.size] = kLineEnd;
    prog_len += body.size + kRecordOverhead;
  }

  write_image(std::span(program.get(), prog_len));
  succeed_text(format_text(kEncodingSucceeded, static_cast<unsigned>(prog_len + 1)));
}
