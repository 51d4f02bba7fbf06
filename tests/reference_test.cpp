// The encoder against the plain one, which applies the listing rules one at a time: the same
// image and the same message for real listings and thousands of random ones.
#include "tests/support/reference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/random_listing.h"
#include "tests/support/run.h"

namespace {

// Read whole, and in pieces of `piece` bytes, so that lines come in pieces too.
void expect_same_as_reference(const std::string& listing, bool autorun, std::size_t piece = 0) {
  const ReferenceResult expected = reference_encode(listing, autorun);
  for (const std::size_t size : {Conversion::kNoLimit, piece}) {
    if (size == 0) continue;
    SCOPED_TRACE("in pieces of " + std::to_string(size));
    const Conversion run = Conversion::encode(listing, autorun, Conversion::kNoLimit, {size});
    EXPECT_EQ(run.console, expected.console);
    EXPECT_TRUE(run.output == expected.image) << "the images differ";
  }
}

TEST(EncodeListing, AgreesWithThePlainEncoderOnTheCorpus) {
  if (!have_corpus())
    GTEST_SKIP() << "no corpus folder at " << corpus_dir().string()
                 << " (the cache variable VOSK_CORPUS_DIR names it)";
  for (const std::filesystem::path& path : corpus_listings()) {
    SCOPED_TRACE(path.filename().string());
    const std::string listing = read_file(path);
    expect_same_as_reference(listing, false, 1 + listing.size() % 13);
    // Each line on its own, so that the long programs are checked past their limit too.
    std::size_t start = 0;
    for (std::size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
      expect_same_as_reference(listing.substr(start, end - start + 1), false);
      if (HasFailure()) return;
    }
  }
}

TEST(EncodeListing, AgreesWithThePlainEncoderOnRandomListings) {
  int stored = 0;
  for (unsigned seed = 0; seed < 3000; ++seed) {
    const std::string listing = random_listing(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + hex(listing));
    expect_same_as_reference(listing, seed % 2 == 1, 1 + seed % 23);
    stored += Conversion::encode(listing).status == 0 ? 1 : 0;
    if (HasFailure()) return;
  }
  EXPECT_GT(stored, 1000);  // most are stored, the rest refused for one reason or another
}

}  // namespace
