// Benchmark inputs, and the in-memory conversion runner.
#include "bench/programs.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "convert/state.h"
#include "image/format.h"
#include "platform/console.h"

BenchStream::BenchStream(std::span<const std::uint8_t> input) : input_(input) {
  // The buffer grows past this if a run writes more, and later runs then reuse the larger
  // capacity, since rewind() only clears it.
  output_.reserve(2 * kImageSize);
  rewind();
}

void BenchStream::rewind() {
  next_ = input_.data();
  end_ = input_.data() + input_.size();
  output_.clear();
}

void BenchStream::write(std::span<const std::uint8_t> bytes) {
  output_.insert(output_.end(), bytes.begin(), bytes.end());
}

// Moves within the input only. An offset not taken from the start counts from the end, so it must
// be zero or negative; a target equal to the size is valid, and a refused one leaves the position
// as it was.
bool BenchStream::seek(std::int64_t offset, Origin from) {
  const auto size = static_cast<std::int64_t>(input_.size());
  const std::int64_t target = from == Origin::kStart ? offset : size + offset;
  if (target < 0 || target > size) return false;
  next_ = input_.data() + target;
  return true;
}

ConversionRunner::ConversionRunner(Operation operation, std::span<const std::uint8_t> input)
    : operation_(operation), input_(input) {
  // The console keeps the address of this member, which is why a runner cannot be copied.
  console_redirect(&console_);
}

ConversionRunner::~ConversionRunner() {
  console_redirect(nullptr);
  g_autorun = 0;
  g_header = {};
}

// The header is global, so it is cleared lest a run see the previous one's fields. The flush comes
// last so that console() finds all the text.
int ConversionRunner::run() {
  input_.rewind();
  output_.rewind();
  console_.rewind();
  g_header = {};
  run_conversion(operation_, input_, output_);
  const int status = finish_conversion(true);
  console_flush();
  return status;
}

std::string ConversionRunner::console() const {
  return {console_.output().begin(), console_.output().end()};
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes encode(const std::string& listing) {
  // Named because the runner only views its input, which must outlive it.
  const Bytes input = bytes_of(listing);
  ConversionRunner runner(Operation::kEncode, input);
  return runner.run() == kExitSuccess ? runner.output() : Bytes{};
}

std::string decode(const Bytes& image) {
  ConversionRunner runner(Operation::kDecode, image);
  if (runner.run() != kExitSuccess) throw std::runtime_error("the image does not decode");
  return {runner.output().begin(), runner.output().end()};
}

std::string corpus_file(const char* name) {
  const std::string path = std::string(VOSK_CORPUS_DIR) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

namespace {

// The covered bytes of an image: the records and the end marker.
std::size_t bytes_used(const Bytes& image) {
  // The length field is stored low byte first: 0xF4, 0x1D gives 0x1DF4, or 7668.
  return image.empty() ? 0 : (image[5] | (image[6] << 8)) & kLengthMask;
}

}  // namespace

std::string largest_listing() {
  const std::string source = corpus_file("bcg-superstartrek.bas");
  // The remark's body is "rem", a blank and x's: two bytes at least, and no more than a line
  // may hold.
  std::string program;
  std::size_t room = 0;  // body bytes left for the remark
  for (std::size_t begin = 0; begin < source.size();) {
    // Without a line feed, find() gives npos and the minimum makes `end` the source's size.
    const std::size_t end = std::min(source.find('\n', begin), source.size() - 1) + 1;
    const std::string longer = program + source.substr(begin, end - begin);
    const std::size_t used = bytes_used(encode(longer));
    // `used` counts the end marker, hence the 1 taken off. On a break, `program` and `room` keep
    // the values of the last line that fitted.
    if (used == 0 || kProgramLimit - (used - 1) < 2) break;
    program = longer;
    room = kProgramLimit - (used - 1);
    begin = end;
  }
  if (room > kMaxBodySize) throw std::runtime_error("the source program is too short");
  // With 7600 bytes of records, room is 7663 - 7600 = 63: two bytes and 61 x's. Four bytes of
  // overhead bring the records to 7667.
  program += "9999 rem " + std::string(room - 2, 'x') + "\n";
  if (bytes_used(encode(program)) != kProgramLimit + kRecordOverhead + 1) {
    throw std::runtime_error("the largest program does not fill the image");
  }
  return program;
}
