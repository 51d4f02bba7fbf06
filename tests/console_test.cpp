// The console's texts: format_text() fills in the conversions the messages use as printf does,
// and cuts a text that FixedLine cannot hold.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// printf's text for the same format and arguments, cut as format_text() cuts it.
template <typename... Args>
std::string printf_text(const char* format, Args... args) {
  std::string text(FixedLine::kCapacity, '\0');
  const int n = std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<std::size_t>(std::min<int>(n, FixedLine::kCapacity - 1)));
  return text;
}

#define EXPECT_AS_PRINTF(...) \
  EXPECT_EQ(std::string_view(format_text(__VA_ARGS__)), printf_text(__VA_ARGS__))

TEST(FormatText, FillsInAsPrintfDoes) {
  EXPECT_AS_PRINTF("Line %u is too long!", 0u);
  EXPECT_AS_PRINTF("Line %u is too long!", 65535u);
  EXPECT_AS_PRINTF("%u", UINT_MAX);
  EXPECT_AS_PRINTF("Error allocating %d byte encoding buffer!", 7668);
  EXPECT_AS_PRINTF("%d %d %d", 0, -1, INT_MIN);
  EXPECT_AS_PRINTF("%d", INT_MAX);
  EXPECT_AS_PRINTF("version %c! This decoder\nis version %c.", '1', '0');
  EXPECT_AS_PRINTF("%c", '\xFF');
  EXPECT_AS_PRINTF("%s and %s", "one", "");
  EXPECT_AS_PRINTF("100%% %u%%", 5u);
  EXPECT_AS_PRINTF("a text without a conversion");
}

TEST(FormatText, CutsWhatFixedLineCannotHold) {
  const std::string long_text(2 * FixedLine::kCapacity, 'x');
  EXPECT_AS_PRINTF("%s", long_text.c_str());
  EXPECT_AS_PRINTF("%s%u", long_text.substr(0, FixedLine::kCapacity - 3).c_str(), 12345u);
  EXPECT_AS_PRINTF("%s%c", long_text.substr(0, FixedLine::kCapacity - 1).c_str(), 'y');
  EXPECT_EQ(std::string_view(format_text("%s", long_text.c_str())).size(),
            FixedLine::kCapacity - 1);
}

}  // namespace
