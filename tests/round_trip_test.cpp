// Encode, decode, encode again: the two images are byte-identical, for real and made-up listings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "image/keywords.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Checks the round trip of `listing`; returns false when the encoder refused it.
bool round_trips(const std::string& listing, bool autorun) {
  const Conversion first = Conversion::encode(listing, autorun);
  if (first.status != 0) {
    EXPECT_EQ(first.output.size(), 0u);
    EXPECT_TRUE(first.console == "Program is too long!\r\n" ||
                first.console.find(" is too long!\r\n") != std::string::npos ||
                first.console.find(" cannot be stored!\r\n") != std::string::npos)
        << first.console;
    return false;
  }
  EXPECT_EQ(first.output.size(), 8192u);
  const Conversion listed = Conversion::decode(first.output);
  EXPECT_EQ(listed.console, "Decodeing sucessful!\r\n");
  const Conversion second = Conversion::encode(listed.output_text(), autorun);
  EXPECT_EQ(second.console, first.console);
  EXPECT_TRUE(second.output == first.output) << "the images differ";
  return true;
}

TEST(RoundTrip, Corpus) {
  int encoded = 0;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(VOSK_CORPUS_DIR)) {
    if (entry.path().extension() != ".bas") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const std::string listing = read_file(entry.path());
    encoded += round_trips(listing, false) ? 1 : 0;
    round_trips(listing, true);
  }
  EXPECT_GT(files, 40);
  EXPECT_GT(encoded, 30);  // the rest are too long for one image
}

// Listings made of keywords, names, numbers, operators, strings and odd spacing.
std::string generated_listing(std::mt19937& random) {
  static const char* const kPieces[] = {" ",    "  ",    "a",       "x1",   "10",   "7",
                                        "\"",   ":",     ";",       ",",    ")",    "goto ",
                                        "then", "gosub", "restore", "A",    "Q$",   "\t",
                                        "cos",  "peek",  "keypad",  "\xD8", "\xB4", "\x01"};
  std::uniform_int_distribution<int> lines(0, 40);
  std::uniform_int_distribution<int> pieces(0, 25);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) + kKeywordSearchCount - 1);
  std::uniform_int_distribution<int> number(-3, 70000);
  std::string listing;
  for (int n = lines(random); n > 0; --n) {
    listing += std::to_string(number(random)) + " ";
    for (int p = pieces(random); p > 0; --p) {
      const std::size_t k = piece(random);
      listing += k < std::size(kPieces) ? std::string(kPieces[k])
                                        : std::string(kKeywords[k - std::size(kPieces)].text);
    }
    listing += random() % 4 == 0 ? "\r\n" : "\n";
  }
  return listing;
}

TEST(RoundTrip, GeneratedListings) {
  std::mt19937 random(20261222);
  int encoded = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string listing = generated_listing(random);
    SCOPED_TRACE(listing);
    encoded += round_trips(listing, i % 2 == 1) ? 1 : 0;
    if (HasFailure()) break;
  }
  EXPECT_GT(encoded, 1500);
}

TEST(RoundTrip, Examples) {
  for (const auto& entry : fs::directory_iterator(fs::path(VOSK_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() != ".bas") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string listing = read_file(entry.path());
    fs::path image = entry.path();
    image.replace_extension(".bin");
    const Bytes expected = bytes_of(read_file(image));
    const bool autorun = expected.size() > 6 && (expected[6] & 0x80) != 0;
    EXPECT_TRUE(Conversion::encode(listing, autorun).output == expected)
        << "the listing encodes to its image";
    EXPECT_TRUE(round_trips(listing, autorun));
  }
}

}  // namespace
