// Encode, decode, encode again: the two images are byte-identical, for real and made-up listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "image/keywords.h"
#include "tests/support/files.h"
#include "tests/support/random_listing.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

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
  if (!have_corpus())
    GTEST_SKIP() << "no corpus folder at " << corpus_dir().string()
                 << " (the cache variable VOSK_CORPUS_DIR names it)";
  int encoded = 0;
  int files = 0;
  for (const fs::path& path : corpus_listings()) {
    SCOPED_TRACE(path.filename().string());
    ++files;
    const std::string listing = read_file(path);
    encoded += round_trips(listing, false) ? 1 : 0;
    round_trips(listing, true);
  }
  EXPECT_GT(files, 40);
  EXPECT_GT(encoded, 30);  // the rest are too long for one image
}

// Keywords, names, numbers, operators, strings and odd spacing, and now and then a byte that
// cannot be stored or a line too long (seeds other than those of the reference test's).
TEST(RoundTrip, GeneratedListings) {
  int encoded = 0;
  for (unsigned i = 0; i < 2000; ++i) {
    const unsigned seed = 20261222 + i;
    const std::string listing = random_listing(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + hex(listing));
    encoded += round_trips(listing, i % 2 == 1) ? 1 : 0;
    if (HasFailure()) break;
  }
  EXPECT_GT(encoded, 1500);
}

TEST(RoundTrip, Examples) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(examples_dir())) {
    if (entry.path().extension() != ".bas") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++examples;
    const std::string listing = read_file(entry.path());
    fs::path image = entry.path();
    image.replace_extension(".bin");
    const Bytes expected = bytes_of(read_file(image));
    const bool autorun = expected.size() > 6 && (expected[6] & 0x80) != 0;
    EXPECT_TRUE(Conversion::encode(listing, autorun).output == expected)
        << "the listing encodes to its image";
    const Conversion listed = Conversion::decode(expected);
    EXPECT_EQ(listed.console, "Decodeing sucessful!\r\n");
    EXPECT_TRUE(Conversion::encode(listed.output_text(), autorun).output == expected)
        << "the image decodes to a listing that encodes back to it";
    EXPECT_TRUE(round_trips(listing, autorun));
  }
  EXPECT_GE(examples, 4);
}

Bytes example_image(const char* name) { return bytes_of(read_file(examples_dir() / name)); }

TEST(Examples, KeywordsUsesEverySearchedRow) {
  const Bytes image = example_image("keywords.bin");
  ASSERT_EQ(image.size(), 8192u);
  // The body bytes of every record, number tokens left out.
  Bytes bodies;
  for (std::size_t at = 7; at < image.size() && image[at] != 0x01; at += image[at]) {
    for (std::size_t k = at + 3; k < at + image[at] - 1; ++k) {
      if (image[k] == 0x0E) {
        k += 2;
      } else {
        bodies.push_back(image[k]);
      }
    }
  }
  for (std::size_t row = 0; row < kKeywordSearchCount; ++row) {
    SCOPED_TRACE(kKeywords[row].text);
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), kKeywords[row].code), bodies.end());
  }
}

TEST(Examples, AutorunIsFlagged) {
  const Bytes image = example_image("autorun.bin");
  ASSERT_EQ(image.size(), 8192u);
  EXPECT_EQ(image[6] & 0x80, 0x80);
  EXPECT_EQ(example_image("hello.bin")[6] & 0x80, 0);
}

TEST(Examples, CurvesFillsTheImage) {
  const std::string listing = read_file(examples_dir() / "curves.bas");
  EXPECT_EQ(Conversion::encode(listing).console, "Encoding sucessful! 7668 bytes used.\r\n");
  // One more character on the last line no longer fits.
  std::string longer = listing;
  longer.insert(longer.rfind("\r\n"), "X");
  const Conversion refused = Conversion::encode(longer);
  EXPECT_EQ(refused.console, "Program is too long!\r\n");
  EXPECT_EQ(refused.output.size(), 0u);
}

}  // namespace
