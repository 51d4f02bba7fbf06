// encode_listing: a listing to an 8192-byte program image.
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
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

std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads the rest of a line whose first piece `first` does not end with its line feed, in
// pieces, as far as its outcome needs. False when a read fails.
bool read_in_pieces(std::span<const std::uint8_t> first, PiecewiseLine& line) {
  line.add(text_of(first));
  while (!line.settled()) {
    const std::span<const std::uint8_t> piece = g_input->take_line();
    if (piece.empty()) {
      if (g_input->read_failed()) return false;
      line.end();  // the last line, with no line feed
      break;
    }
    const bool last = piece.back() == '\n';
    line.add(text_of(last ? piece.first(piece.size() - 1) : piece));
    if (last) line.end();
  }
  return true;
}

}  // namespace

void encode_listing() {
  // The whole program is built here and written only at the end, so a refused listing
  // writes nothing.
  const std::unique_ptr<std::uint8_t[]> program(new (std::nothrow)
                                                    std::uint8_t[kProgramBufferSize]);
  if (!program) {
    fail(format_text(kNoBuffer, static_cast<int>(kProgramBufferSize)));
    return;
  }
  std::size_t prog_len = 0;

  // Stores one line's body; false when the listing is refused.
  const auto store = [&](std::uint16_t number, Tokenized outcome, const Body& body) {
    switch (outcome) {
      case Tokenized::kStored:
        break;
      case Tokenized::kTooLong:
        fail(format_text(kLineTooLong, number));
        return false;
      case Tokenized::kUnstorable:
        fail(format_text(kUnstorableByte, number));
        return false;
    }
    if (prog_len + body.size > kProgramLimit) {
      fail(kProgramTooLong);
      return false;
    }
    const LineRecord record{static_cast<std::uint8_t>(body.size + kRecordOverhead), number,
                            body.view()};
    prog_len += put_record(record, program.get() + prog_len);
    return true;
  };

  Body body;
  // Each line is read whole where it lies in the read buffer, and otherwise in pieces; either
  // way no more of it is held than the input's buffer, however long it is.
  for (;;) {
    const std::span<const std::uint8_t> piece = g_input->take_line();
    if (piece.empty()) break;
    if (piece.back() == '\n') {
      const TokenizedLine tokenized = tokenize_line(text_of(piece), body);
      if (tokenized.line.text.empty()) continue;
      if (!store(tokenized.line.number, tokenized.outcome, body)) return;
    } else {
      PiecewiseLine line;
      if (!read_in_pieces(piece, line)) break;
      if (line.left_out()) continue;
      if (!store(line.number(), line.outcome(), line.body())) return;
    }
  }
  if (g_input->read_failed()) {
    fail(kErrorReadingInput);
    return;
  }

  write_image(std::span(program.get(), prog_len));
  succeed(format_text(kEncodingSucceeded, static_cast<unsigned>(prog_len + 1)));
}
