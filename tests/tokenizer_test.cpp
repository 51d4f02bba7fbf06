// The tokenizer's keyword step against a plain scan of the whole table, and the lookups by code.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "convert/listing_walk.h"
#include "image/keywords.h"
#include "platform/memory_stream.h"
#include "tests/support/run.h"

namespace {

struct Tokens {
  LineOutcome outcome;
  Bytes body;
};

// A listener that keeps the outcome and body of the first line.
struct FirstLine {
  static constexpr bool kReadsEveryLine = false;
  Tokens tokens{LineOutcome::kNotRead, {}};

  void line_begins(std::size_t /*at*/) {}
  void span(ListingSpanKind /*kind*/, std::size_t /*begin*/, std::size_t /*end*/,
            std::uint16_t /*value*/) {}
  bool line_ends(const WalkedLine& line) {
    tokens = {line.outcome, Bytes(line.body.view().begin(), line.body.view().end())};
    return false;
  }
};

// `text` as the encoder tokenizes it, the text of a line of its own, read in pieces of
// `piece` bytes.
Tokens tokenize_text(std::string_view text, std::size_t piece = MemoryInput::kNoLimit) {
  const Bytes line = bytes_of("1 " + std::string(text) + '\n');
  MemoryInput stream = MemoryInput::viewing(line);
  stream.read_in_pieces(piece);
  FirstLine first;
  walk_listing(stream, first);
  return first.tokens;
}

// The same, one rule at a time: at each character the first searched row in table order whose
// text stands there, read with A to Z as a to z; else the character itself. Only for texts in
// which no number token can arise.
Tokens scan_table(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  Tokens tokens{LineOutcome::kStored, {}};
  for (std::size_t at = 0; at < lower.size();) {
    const KeywordEntry* found = nullptr;
    for (std::size_t row = 0; row < kKeywordSearchCount && found == nullptr; ++row) {
      if (std::string_view(lower).substr(at).starts_with(kKeywords[row].text)) {
        found = &kKeywords[row];
      }
    }
    if (found != nullptr) {
      tokens.body.push_back(found->code);
      at += found->text.size();
      continue;
    }
    const auto c = static_cast<std::uint8_t>(lower[at++]);
    if (c == 0x0E || keyword_text(c)) {
      tokens.outcome = LineOutcome::kUnstorable;
      break;
    }
    tokens.body.push_back(c);
  }
  return tokens;
}

TEST(Tokenizer, FirstRowInOrderWins) {
  const struct {
    std::string_view text, body;
  } cases[] = {
      {">=5", "EF 35"},    {">5", "F6 35"}, {"<>", "F1"},     {"=<", "EB"},    {"gosub", "84"},
      {"got", "67 6F 74"}, {"GoTo", "83"},  {"memtop", "A7"}, {"print", "89"}, {"xtoy", "78 B1 79"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Tokens tokens = tokenize_text(c.text);
    EXPECT_EQ(tokens.outcome, LineOutcome::kStored);
    EXPECT_EQ(hex(tokens.body), c.body);
  }
}

TEST(Tokenizer, HeldRowsAreNotSearched) {
  EXPECT_EQ(hex(tokenize_text("cos").body), "63 6F 73");
  EXPECT_EQ(hex(tokenize_text("peek").body), "70 65 65 6B");
  EXPECT_EQ(hex(tokenize_text("keypad").body), "6B 65 79 70 61 64");
  for (const int code : {0xD8, 0xD9, 0xDA}) {
    EXPECT_FALSE(keyword_text(static_cast<std::uint8_t>(code)));
  }
}

// Every searched row is found by its own text and by its own code.
TEST(Tokenizer, EveryRowIsFoundByItsTextAndCode) {
  for (std::size_t row = 0; row < kKeywordSearchCount; ++row) {
    SCOPED_TRACE(kKeywords[row].text);
    EXPECT_EQ(tokenize_text(kKeywords[row].text).body, Bytes{kKeywords[row].code});
    EXPECT_EQ(keyword_text(kKeywords[row].code), kKeywords[row].text);
  }
  int codes = 0;
  for (int b = 0; b < 256; ++b) codes += keyword_text(static_cast<std::uint8_t>(b)) ? 1 : 0;
  EXPECT_EQ(codes, 65);
}

// Every pair of characters that begins a searched text, in either case, followed by every
// byte: the tokenizer's step finds what a scan of the whole table finds, with the line read
// whole and in pieces.
TEST(Tokenizer, EveryThirdByteAfterEveryPairAgreesWithTheTable) {
  const auto cases_of = [](char c) {
    return c >= 'a' && c <= 'z' ? std::vector<char>{c, static_cast<char>(c - 'a' + 'A')}
                                : std::vector<char>{c};
  };
  int checked = 0;
  for (std::size_t row = 0; row < kKeywordSearchCount; ++row) {
    const std::string_view text = kKeywords[row].text;
    if (text.size() < 2) continue;
    for (const char first : cases_of(text[0])) {
      for (const char second : cases_of(text[1])) {
        for (int third = 0; third < 256; ++third) {
          if (third == '\n') continue;  // a line text never holds its line feed
          const std::string line{first, second, static_cast<char>(third)};
          const Tokens expected = scan_table(line);
          for (const std::size_t piece : {MemoryInput::kNoLimit, std::size_t{1}, std::size_t{4}}) {
            const Tokens tokens = tokenize_text(line, piece);
            ASSERT_EQ(tokens.outcome, expected.outcome) << hex(line) << " in pieces of " << piece;
            ASSERT_EQ(hex(tokens.body), hex(expected.body)) << hex(line);
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 50 * 255);
}

// The steps that the tokenizer takes without the step, a run at a time, where the character
// decides the step by itself or with the next one: wherever decided_step() gives one, step_at()
// gives the same step of one character, which can be stored, starts no number token where one
// may start, and leaves that state as it is. Every character alone and every pair, with a third
// character behind it or not, in both states: behind another pair only a one-character text can
// stand, so these cover every text. Random texts check it at every place, with every end.
bool decided_step_agrees(bool number_follows, std::string_view text) {
  const Step fast = decided_step(number_follows, text.data(), text.data() + text.size());
  if (fast.length == 0) return true;
  const Step plain = step_at(text.data(), text.data() + text.size());
  const bool keyword = is_keyword_code(fast.byte);
  return fast.byte == plain.byte && fast.length == 1 && plain.length == 1 &&
         !(number_follows && text[0] >= '0' && text[0] <= '9') &&
         !(keyword && takes_line_number(fast.byte) != number_follows);
}

TEST(Tokenizer, TheFastStepAgreesWithThePlainOne) {
  std::size_t decided = 0;
  for (const bool number_follows : {false, true}) {
    for (int first = 0; first < 256; ++first) {
      const std::string alone(1, static_cast<char>(first));
      ASSERT_TRUE(decided_step_agrees(number_follows, alone)) << number_follows << hex(alone);
      for (int second = 0; second < 256; ++second) {
        for (const std::string& text :
             {alone + static_cast<char>(second), alone + static_cast<char>(second) + "e$"}) {
          ASSERT_TRUE(decided_step_agrees(number_follows, text)) << number_follows << hex(text);
          decided += decided_step(number_follows, text.data(), text.data() + text.size()).length;
        }
      }
    }
  }
  // Most steps are decided so: digits where no number token starts, the keywords of one
  // character that begin no longer one, letters that begin no keyword, or not with this pair.
  EXPECT_GT(decided, 2u * 2 * 256 * 150);
  for (const char* text : {"0", "-", "x", "dr", "<5"}) {
    EXPECT_EQ(decided_step(false, text, text + std::strlen(text)).length, 1u) << text;
  }
  for (const char* text : {"0", "-", "da", "<>", "<", "\x8D"}) {
    EXPECT_EQ(decided_step(true, text, text + std::strlen(text)).length, 0u) << text;
  }

  std::minstd_rand random(11);
  const std::string_view alphabet = "aAdDeEgGiIlLnNoOrRsStTuUxX0123456789 -+*/<>=(),:\"$\x8D\x0E";
  for (int n = 0; n < 2000; ++n) {
    std::string text(1 + random() % 16, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (std::size_t end = at + 1; end <= text.size(); ++end) {
        const std::string_view piece = std::string_view(text).substr(at, end - at);
        for (const bool number_follows : {false, true}) {
          ASSERT_TRUE(decided_step_agrees(number_follows, piece)) << number_follows << hex(piece);
        }
      }
    }
  }
}

}  // namespace
