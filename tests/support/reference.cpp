// The plain encoder: one rule at a time, every keyword row tried at every position.
#include "tests/support/reference.h"

#include <algorithm>
#include <cstdint>

#include "convert/renumber.h"
#include "image/keywords.h"

namespace {

// The value of the decimal number at `pos` after white space and one sign, clamped to the
// signed 32-bit range, as its low 16 bits.
std::uint16_t number_at(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= 9 && text[pos] <= 13))) ++pos;
  // Only one sign is taken: "+-5" has no digit right behind its first sign and gives 0, as does
  // text with no number at all.
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  long long value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    // Capping at each digit keeps a run of digits of any length from overflowing. The cap is one
    // above the positive maximum so that -2147483648 can still be reached.
    value = std::min(value * 10 + (text[pos] - '0'), 2147483648LL);
  }
  if (negative) value = -value;
  value = std::clamp(value, -2147483648LL, 2147483647LL);
  // Numbers wrap instead of being refused: 65540 gives 4, and -5 gives 65531.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

bool is_searched_code(std::uint8_t byte) {
  for (std::size_t row = 0; row < 65; ++row) {
    if (kKeywords[row].code == byte) return true;
  }
  return false;
}

}  // namespace

ReferenceResult reference_encode(std::string_view listing, bool autorun) {
  // A byte-order mark at the very start is not in the text.
  if (listing.starts_with("\xEF\xBB\xBF")) listing.remove_prefix(3);
  // The text as a DOS text stream reads it.
  std::string text;
  for (const char c : listing) {
    // Ctrl-Z ends the text wherever it stands, even inside a line. Carriage returns vanish
    // everywhere, so "1\r0" reads as 10.
    if (c == '\x1A') break;
    if (c != '\r') text += c;
  }
  ImageBuilder image;
  std::size_t prog_len = 0;  // the bytes of records so far
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find('\n', start);
    stop = stop == std::string::npos ? text.size() : stop + 1;
    const std::string line = text.substr(start, stop - start);
    start = stop;

    const std::uint16_t line_number = number_at(line, 0);
    // The body starts after the first run of blanks, not after the number. " 10 PRINT X" therefore
    // gets the number 10 and the body "10 print x", while a line without a blank, such as "10",
    // stores nothing.
    std::size_t begin = line.find(' ');
    if (begin == std::string::npos) continue;
    while (begin < line.size() && line[begin] == ' ') ++begin;
    std::string body_text = line.substr(begin);
    if (!body_text.empty() && body_text.back() == '\n') body_text.pop_back();
    // Quotes make no difference: their contents are lowered and searched for keywords too.
    for (char& c : body_text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (body_text.empty()) continue;

    Bytes body;
    // Ordinary characters leave this as it is, so a number counts as a line number until another
    // keyword comes.
    std::uint8_t last_code = 0;
    std::size_t pos = 0;
    while (pos < body_text.size()) {
      bool matched = false;
      // Table order decides, not length: ">=5" gives EF 35 because the row of ">=" is met before
      // that of ">".
      for (std::size_t row = 0; row < 65 && !matched; ++row) {
        const std::string_view keyword = kKeywords[row].text;
        if (body_text[pos] == keyword[0] && body_text.compare(pos, keyword.size(), keyword) == 0) {
          body.push_back(kKeywords[row].code);
          pos += keyword.size();
          last_code = kKeywords[row].code;
          matched = true;
        }
      }
      if (!matched) {
        const auto c = static_cast<std::uint8_t>(body_text[pos]);
        const bool line_number_follows =
            last_code == 0x83 || last_code == 0x84 || last_code == 0x8E || last_code == 0xB2;
        if (c >= '0' && c <= '9' && line_number_follows) {
          const std::uint16_t n = number_at(body_text, pos);
          body.insert(body.end(), {0x0E, static_cast<std::uint8_t>(n & 0xFF),
                                   static_cast<std::uint8_t>(n >> 8)});
          // Everything up to the next blank goes with the number: "goto 10,20" stores 0E 0A 00 for
          // 10 and drops ",20".
          pos = body_text.find(' ', pos);
          if (pos == std::string::npos) pos = body_text.size();
        } else {
          // Stored raw, such a byte could not be told from a number token or a keyword. One of
          // them refuses the whole listing, including lines already added.
          if (c == 0x0E || is_searched_code(c)) {
            return {{},
                    "Line " + std::to_string(line_number) +
                        " has a character that cannot be stored!\r\n"};
          }
          body.push_back(c);
          ++pos;
        }
      }
      // Checked after each step, so whichever comes first in the line, this or an unstorable
      // character, gives the message.
      if (body.size() > 251)
        return {{}, "Line " + std::to_string(line_number) + " is too long!\r\n"};
    }
    // This record's own four bytes are not counted here: after 7600 bytes a body of 63 is taken
    // and one of 64 refused.
    if (prog_len + body.size() > 7663) return {{}, "Program is too long!\r\n"};
    image.line(line_number, body);
    prog_len += body.size() + 4;
  }
  if (autorun) image.autorun();
  // The end marker adds one byte: bodies of 3 and 5 bytes make records of 7 and 9, so 17 are used.
  const std::string used = std::to_string(prog_len + 1);
  return {image.bytes(), "Encoding sucessful! " + used + " bytes used.\r\n"};
}

std::string wrong_listing_edits(std::span<const std::uint8_t> listing,
                                const std::vector<RenumberEdit>& edits,
                                std::span<const std::uint8_t> output) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string applied;
  std::size_t copied = 0;
  for (const RenumberEdit& edit : edits) {
    const std::string at = " at " + std::to_string(edit.begin);
    // This must precede the reads of `listing` below. `copied` is the end of the previous edit, so
    // edits may touch but not overlap.
    if (edit.begin < copied || edit.end < edit.begin || edit.end > listing.size()) {
      return "an edit out of order or outside the listing" + at;
    }
    std::string old_returns;
    for (std::size_t i = edit.begin; i < edit.end; ++i) {
      const char c = static_cast<char>(listing[i]);
      if (c == '\r') {
        old_returns += c;
      } else if (!digit(c) && !(c == '-' && i == edit.begin)) {
        return "an edit replaces other than digits" + at;
      }
    }
    // The carriage returns must follow the new digits: replacing "1\r0" by 25 takes the text
    // "25\r".
    const std::size_t digits = static_cast<std::size_t>(
        std::find_if_not(edit.text.begin(), edit.text.end(), digit) - edit.text.begin());
    if (digits == 0 || edit.text.substr(digits) != old_returns) {
      return "an edit puts in other than digits and the carriage returns it replaces" + at;
    }
    applied.append(listing.begin() + static_cast<std::ptrdiff_t>(copied),
                   listing.begin() + static_cast<std::ptrdiff_t>(edit.begin));
    applied += edit.text;
    copied = edit.end;
  }
  // The rest behind the last edit, or the whole listing when there are no edits.
  applied.append(listing.begin() + static_cast<std::ptrdiff_t>(copied), listing.end());
  if (applied != std::string(output.begin(), output.end()))
    return "the edits do not give the output";
  return {};
}
