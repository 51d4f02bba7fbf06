// encode_listing: a listing to an 8192-byte program image.
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "convert/convert.h"
#include "convert/listing_walk.h"
#include "convert/messages.h"
#include "convert/state.h"
#include "image/header.h"
#include "platform/console.h"

namespace {

void write_image(std::span<const std::uint8_t> records) {
  static constexpr std::array<std::uint8_t, kImageSize> kZeros{};
  const std::uint8_t end_marker[] = {kEndMarker};
  g_header.magic = kMagic;
  g_header.version = kFormatVersion;
  // The covered bytes are the records and the end marker.
  g_header.checksum = static_cast<std::uint16_t>(checksum_of(records) + kEndMarker);
  g_header.length = static_cast<std::uint16_t>(records.size() + 1);
  if (g_autorun != 0) g_header.length |= kAutorunFlag;

  g_output->write(header_bytes(g_header));
  g_output->write(records);
  g_output->write(end_marker);
  g_output->write(std::span(kZeros).first(kImageSize - kHeaderSize - records.size() - 1));
}

// The command line's listener: each stored line's record put behind the ones before it, and
// the first refusal printed. The spans of a line are of no interest here.
class ProgramBuilder {
 public:
  static constexpr bool kReadsEveryLine = false;

  explicit ProgramBuilder(std::uint8_t* program) : program_(program) {}

  void line_begins(std::size_t /*at*/) {}
  void span(ListingSpanKind /*kind*/, std::size_t /*begin*/, std::size_t /*end*/,
            std::uint16_t /*value*/) {}
  bool line_ends(const WalkedLine& line) {
    switch (line.outcome) {
      case LineOutcome::kStored: {
        const LineRecord record{static_cast<std::uint8_t>(line.body.size + kRecordOverhead),
                                line.number, line.body.view()};
        put_record(record, program_ + line.records - record.record_length);
        records_ = line.records;
        return true;
      }
      case LineOutcome::kLeftOut:
      case LineOutcome::kNotRead:
        return true;
      case LineOutcome::kTooLong:
      case LineOutcome::kUnstorable:
      case LineOutcome::kProgramFull:
        break;
    }
    fail(refusal_text(line.outcome, line.number));
    refused_ = true;
    return false;
  }
  bool refused() const { return refused_; }
  std::size_t records() const { return records_; }

 private:
  std::uint8_t* program_;
  std::size_t records_ = 0;
  bool refused_ = false;
};

}  // namespace

FixedLine refusal_text(LineOutcome outcome, std::uint16_t number) {
  switch (outcome) {
    case LineOutcome::kTooLong:
      return format_text(kLineTooLong, number);
    case LineOutcome::kUnstorable:
      return format_text(kUnstorableByte, number);
    case LineOutcome::kProgramFull:
      return FixedLine(kProgramTooLong);
    case LineOutcome::kStored:
    case LineOutcome::kLeftOut:
    case LineOutcome::kNotRead:
      break;
  }
  return {};
}

void encode_listing() {
  // The whole program is built here and written only at the end, so a refused listing
  // writes nothing.
  const std::unique_ptr<std::uint8_t[]> program(new (std::nothrow)
                                                    std::uint8_t[kProgramBufferSize]);
  if (!program) {
    fail(format_text(kNoBuffer, static_cast<int>(kProgramBufferSize)));
    return;
  }
  ProgramBuilder image(program.get());
  if (!walk_listing(*g_input, image)) {
    fail(kErrorReadingInput);
    return;
  }
  if (image.refused()) return;

  const std::size_t prog_len = image.records();
  write_image(std::span(program.get(), prog_len));
  succeed(format_text(kEncodingSucceeded, static_cast<unsigned>(prog_len + 1)));
}
