// Folders given by the build, and files read whole.
#include "tests/support/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// Gives the folders whose paths were fixed at compile time, and reads files in binary mode so that
// CR LF and null bytes arrive unchanged.
fs::path source_dir() { return VOSK_SOURCE_DIR; }

fs::path examples_dir() { return source_dir() / "examples"; }

fs::path corpus_dir() { return VOSK_CORPUS_DIR; }

bool have_corpus() { return fs::is_directory(corpus_dir()); }

std::vector<fs::path> corpus_listings() {
  std::vector<fs::path> listings;
  // directory_iterator would throw on a missing folder.
  if (!have_corpus()) return listings;
  for (const auto& entry : fs::directory_iterator(corpus_dir())) {
    if (entry.path().extension() == ".bas") listings.push_back(entry.path());
  }
  // Directory iteration has no set order; sorting makes runs repeatable.
  std::sort(listings.begin(), listings.end());
  return listings;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}
