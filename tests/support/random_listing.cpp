// The random-listing generator: pieces of BASIC and bytes that the encoder must handle.
#include "tests/support/random_listing.h"

#include <iterator>
#include <random>
#include <string_view>

#include "image/keywords.h"

std::string random_listing(unsigned seed) {
  using namespace std::string_view_literals;
  static constexpr std::string_view kPieces[] = {
      " ",    "  ",   "a",  "Q",  "x1",  "10",   "007",    "65540", "-",     "+",
      "\"",   ":",    ";",  ",",  ")",   "GOTO", "goto ",  "Then",  "gosub", "RESTORE",
      "ReM",  "A$",   "\t", "\r", "cos", "PEEK", "keypad", "\xD8",  "\xB4",  "\xFF",
      "\x01", "\0"sv, ">=", "=>", "<>",  "=<",   "<",      ">",     "="};
  std::mt19937 random(seed);
  const auto chance = [&](unsigned in) { return random() % in == 0; };
  std::string listing;
  if (chance(10)) listing += chance(2) ? "\xEF\xBB\xBF" : "\xEF\xBB";  // a mark, or not quite
  for (int lines = static_cast<int>(random() % 60); lines > 0; --lines) {
    if (chance(40)) listing += "\xEF\xBB\xBF";  // a mark where it is no mark: line 0
    if (chance(8)) listing += ' ';
    listing += std::to_string(static_cast<int>(random() % 70000) - 5);
    if (!chance(20)) listing += chance(5) ? "  " : " ";
    for (int pieces = static_cast<int>(random() % (chance(30) ? 200 : 25)); pieces > 0; --pieces) {
      const std::size_t k = random() % (std::size(kPieces) + 65);
      if (k < std::size(kPieces)) {
        listing += kPieces[k];
      } else {
        listing += kKeywords[k - std::size(kPieces)].text;
      }
    }
    if (chance(400)) listing += static_cast<char>(0x80 + random() % 128);  // maybe a code
    if (chance(300)) listing += '\x0E';
    if (chance(500)) listing += '\x1A';
    listing += chance(4) ? "\r\n" : "\n";
  }
  if (chance(3) && !listing.empty()) listing.pop_back();  // a last line without a line feed
  return listing;
}
