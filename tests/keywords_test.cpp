// The keyword lookups against the table they are built from.
#include "image/keywords.h"

#include <gtest/gtest.h>

namespace {

TEST(Keywords, FirstRowInOrderWins) {
  EXPECT_EQ(match_keyword(">=5")->code, 0xEF);
  EXPECT_EQ(match_keyword(">5")->code, 0xF6);
  EXPECT_EQ(match_keyword("<>")->code, 0xF1);
  EXPECT_EQ(match_keyword("=<")->code, 0xEB);
  EXPECT_EQ(match_keyword("gosub")->code, 0x84);
  EXPECT_EQ(match_keyword("got"), nullptr);
  EXPECT_EQ(match_keyword(""), nullptr);
}

TEST(Keywords, HeldRowsAreNotSearched) {
  for (const char* text : {"cos", "peek", "keypad"}) EXPECT_EQ(match_keyword(text), nullptr);
  for (const int code : {0xD8, 0xD9, 0xDA})
    EXPECT_FALSE(keyword_text(static_cast<std::uint8_t>(code)));
}

// Every searched row is found by its own text and by its own code.
TEST(Keywords, LookupsAgreeWithTheTable) {
  for (std::size_t row = 0; row < kKeywordSearchCount; ++row) {
    SCOPED_TRACE(kKeywords[row].text);
    EXPECT_EQ(match_keyword(kKeywords[row].text), &kKeywords[row]);
    EXPECT_EQ(keyword_text(kKeywords[row].code), kKeywords[row].text);
  }
  int codes = 0;
  for (int b = 0; b < 256; ++b) codes += keyword_text(static_cast<std::uint8_t>(b)) ? 1 : 0;
  EXPECT_EQ(codes, 65);
}

}  // namespace
