// encode_listing: a listing to an 8192-byte program image.
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "convert/convert.h"
#include "convert/messages.h"
#include "convert/state.h"
#include "convert/tokenizer.h"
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

}  // namespace

void encode_listing() {
  // The whole program is built here and written only at the end, so a refused listing
  // leaves the output empty.
  const std::unique_ptr<std::uint8_t[]> program(new (std::nothrow)
                                                    std::uint8_t[kProgramBufferSize]);
  if (!program) {
    fail(format_text(kNoBuffer, static_cast<int>(kProgramBufferSize)));
    return;
  }
  std::size_t prog_len = 0;

  std::string spill;      // a line is read whole, however long
  std::string last_line;  // the last line, when no line feed ends it
  Body body;
  while (std::optional<std::string_view> read = g_input->read_line(spill)) {
    std::string_view line = *read;
    if (line.back() != '\n') {
      last_line.assign(line).push_back('\n');
      line = last_line;
    }
    const ListingLine listing_line = split_line(line);
    if (listing_line.text.empty()) continue;

    switch (tokenize(listing_line.text, body)) {
      case Tokenized::kStored:
        break;
      case Tokenized::kTooLong:
        fail(format_text(kLineTooLong, listing_line.number));
        return;
      case Tokenized::kUnstorable:
        fail(format_text(kUnstorableByte, listing_line.number));
        return;
    }
    if (prog_len + body.size > kProgramLimit) {
      fail(kProgramTooLong);
      return;
    }

    const LineRecord record{static_cast<std::uint8_t>(body.size + kRecordOverhead),
                            listing_line.number, body.view()};
    prog_len += put_record(record, program.get() + prog_len);
  }

  write_image(std::span(program.get(), prog_len));
  succeed(format_text(kEncodingSucceeded, static_cast<unsigned>(prog_len + 1)));
}
