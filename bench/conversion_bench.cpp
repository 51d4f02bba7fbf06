// Both conversions in memory: the largest program an image holds and a typical program, in
// bytes per second of their input and time per conversion; then how encoding scales.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/support/files.h"
#include "tests/support/run.h"

namespace {

struct Inputs {
  Bytes largest_image;
  Bytes largest_listing;  // as the decoder writes it from that image
  Bytes typical_image;
  Bytes typical_listing;  // the example as it stands
};

// The image of `listing`, and the listing of `image`; the benchmarks would measure nothing
// where a conversion refuses its input.
Bytes encode(const std::string& listing, const std::string& name) {
  const Conversion run = Conversion::encode(listing);
  if (run.status != kExitSuccess) throw std::runtime_error(name + ": " + run.console);
  return run.output;
}
Bytes decode(const Bytes& image, const std::string& name) {
  const Conversion run = Conversion::decode(image);
  if (run.status != kExitSuccess) throw std::runtime_error(name + ": " + run.console);
  return run.output;
}

const Inputs& inputs() {
  static const Inputs kInputs = [] {
    Inputs in;
    // curves.bas fills an image: 7667 bytes of records, 7668 used with the end marker.
    const std::string largest = read_file(examples_dir() / "curves.bas");
    in.largest_image = encode(largest, "curves.bas");
    in.largest_listing = decode(in.largest_image, "curves.bas");
    // keywords.bas uses every searched keyword, in lines of every kind.
    const std::string typical = read_file(examples_dir() / "keywords.bas");
    in.typical_listing = bytes_of(typical);
    in.typical_image = encode(typical, "keywords.bas");
    return in;
  }();
  return kInputs;
}

// Converts `input` once per iteration; `expected` is the exit status every run must give.
void convert(benchmark::State& state, Operation operation, const Bytes& input,
             int expected = kExitSuccess) {
  ConversionRunner runner(operation, input);
  if (const int status = runner.run(); status != expected) {
    state.SkipWithError(
        ("unexpected exit status " + std::to_string(status) + ": " + runner.console()).c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(runner.run());
    benchmark::DoNotOptimize(runner.output().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["input_bytes"] = static_cast<double>(input.size());
  state.counters["output_bytes"] = static_cast<double>(runner.output().size());
}

void BM_DecodeLargest(benchmark::State& state) {
  convert(state, Operation::kDecode, inputs().largest_image);
}
void BM_DecodeTypical(benchmark::State& state) {
  convert(state, Operation::kDecode, inputs().typical_image);
}
void BM_EncodeLargest(benchmark::State& state) {
  convert(state, Operation::kEncode, inputs().largest_listing);
}
void BM_EncodeTypical(benchmark::State& state) {
  convert(state, Operation::kEncode, inputs().typical_listing);
}
BENCHMARK(BM_DecodeLargest);
BENCHMARK(BM_DecodeTypical);
BENCHMARK(BM_EncodeLargest);
BENCHMARK(BM_EncodeTypical);

// A program of the corpus, where the corpus folder holds it: registered before main runs.
[[maybe_unused]] const bool kCorpusRegistered = [] {
  const auto path = corpus_dir() / "bcg-hammurabi.bas";
  const std::string listing = read_file(path);
  if (listing.empty()) return false;
  const Conversion image = Conversion::encode(listing);
  if (image.status != kExitSuccess) return false;
  static const Bytes kListing = bytes_of(listing);
  static const Bytes kImage = image.output;
  benchmark::RegisterBenchmark("BM_DecodeHammurabi", [](benchmark::State& state) {
    convert(state, Operation::kDecode, kImage);
  });
  benchmark::RegisterBenchmark("BM_EncodeHammurabi", [](benchmark::State& state) {
    convert(state, Operation::kEncode, kListing);
  });
  return true;
}();

// The first tenths of the largest listing's lines (argument: how many tenths), all stored:
// the time should grow with the lines.
void BM_EncodeLines(benchmark::State& state) {
  const Bytes& all = inputs().largest_listing;
  std::size_t lines = 0;
  for (const std::uint8_t b : all) lines += b == '\n';
  const auto keep = lines * static_cast<std::size_t>(state.range(0)) / 10;
  std::size_t end = 0;
  for (std::size_t seen = 0; seen < keep; ++end) seen += all[end] == '\n';
  state.counters["lines"] = static_cast<double>(keep);
  convert(state, Operation::kEncode, Bytes(all.begin(), all.begin() + static_cast<long>(end)));
}
BENCHMARK(BM_EncodeLines)->DenseRange(1, 10);

// One line of n times 8192 bytes (argument: n), refused as too long after it has been read
// whole: the time should grow with the line. 100 (800 KB) shows the trend beyond the caches.
void BM_EncodeRefusedLongLine(benchmark::State& state) {
  const std::string line =
      "10 " + std::string(static_cast<std::size_t>(state.range(0)) * 8192 - 4, 'x') + "\n";
  convert(state, Operation::kEncode, bytes_of(line), kExitFailure);
}
BENCHMARK(BM_EncodeRefusedLongLine)->DenseRange(1, 10)->Arg(100);

// n copies of the largest listing (argument: n). From two copies on the program is refused as
// too long at the first line that does not fit, and the lines behind it are not read: the time
// should stay that of about one copy.
void BM_EncodeRefusedProgram(benchmark::State& state) {
  Bytes listing;
  for (int i = 0; i < state.range(0); ++i) {
    listing.insert(listing.end(), inputs().largest_listing.begin(), inputs().largest_listing.end());
  }
  convert(state, Operation::kEncode, listing, state.range(0) == 1 ? kExitSuccess : kExitFailure);
}
BENCHMARK(BM_EncodeRefusedProgram)->DenseRange(1, 10);

}  // namespace
