// The functions the JavaScript module calls: one conversion over memory streams, as the command
// line runs it, and the inspections, handed over as flat arrays of 32-bit numbers.
#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/breakdown.h"
#include "convert/state.h"
#include "driver/command_line.h"
#include "image/format.h"
#include "image/keywords.h"
#include "platform/console.h"
#include "platform/memory_stream.h"

namespace {

struct Result {
  std::vector<std::uint8_t> output;
  std::vector<std::uint8_t> console;
  bool kept = false;
  std::vector<std::int32_t> numbers;
  std::string text;
};
Result g_result;

std::span<const std::uint8_t> input_of(const std::uint8_t* data, std::size_t size) {
  return {data, size};
}

std::int32_t number(std::size_t value) { return static_cast<std::int32_t>(value); }

// The names of an enum's kinds, in its order, as a JSON array.
template <std::size_t kCount>
std::string json_list(const std::array<std::string_view, kCount>& names) {
  std::string list = "[";
  for (const std::string_view name : names) {
    list += (list.size() == 1 ? "\"" : ",\"") + std::string(name) + '"';
  }
  return list + "]";
}

}  // namespace

extern "C" {

/// Runs one conversion (0: t, image to listing; 1: b, listing to image) and returns the exit
/// status; the output file, what was printed and whether the file is kept stay until the next
/// call.
EMSCRIPTEN_KEEPALIVE int vosk_convert(int operation, const std::uint8_t* data, std::size_t size,
                                      int autorun) {
  MemoryStream console;
  MemoryStream input = MemoryStream::viewing(input_of(data, size));
  MemoryStream output;
  console_redirect(&console);
  const StreamConversion conversion = convert_streams(
      operation == 0 ? Operation::kDecode : Operation::kEncode, input, output, autorun != 0);
  console_flush();
  console_redirect(nullptr);
  g_header = {};
  g_result.output = output.output();
  g_result.console = console.output();
  // The command line writes the output file for a success and for a truncated image's listing;
  // a write error leaves an existing file as it was.
  g_result.kept = conversion.keep_output && conversion.status != kExitWriteError;
  return conversion.status;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* vosk_output_data() { return g_result.output.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t vosk_output_size() { return g_result.output.size(); }
/// 1 when the command line would write the output file of the last conversion, else 0.
EMSCRIPTEN_KEEPALIVE int vosk_output_kept() { return g_result.kept ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vosk_console_data() { return g_result.console.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t vosk_console_size() { return g_result.console.size(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* vosk_numbers_data() { return g_result.numbers.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t vosk_numbers_size() { return g_result.numbers.size(); }
EMSCRIPTEN_KEEPALIVE const char* vosk_text_data() { return g_result.text.c_str(); }
EMSCRIPTEN_KEEPALIVE std::size_t vosk_text_size() { return g_result.text.size(); }

/// Gives the memory of the last result back.
EMSCRIPTEN_KEEPALIVE void vosk_release() { g_result = {}; }

/// 0: an image, 1: a listing.
EMSCRIPTEN_KEEPALIVE int vosk_detect_kind(const std::uint8_t* data, std::size_t size) {
  return detect_kind(input_of(data, size)) == FileKind::kImage ? 0 : 1;
}

/// The listing's inspection: used, refused, refused line, inspected end, the line count and
/// the span count; then eight numbers a line and four a span, as the structs hold them.
EMSCRIPTEN_KEEPALIVE void vosk_inspect_listing(const std::uint8_t* data, std::size_t size,
                                               std::size_t limit) {
  const ListingInspection inspection = inspect_listing(input_of(data, size), limit);
  std::vector<std::int32_t>& out = g_result.numbers;
  out.clear();
  out.reserve(6 + inspection.lines.size() * 8 + inspection.spans.size() * 4);
  out.insert(out.end(), {number(inspection.used), inspection.refused ? 1 : 0,
                         number(inspection.refused_line), number(inspection.inspected_end),
                         number(inspection.lines.size()), number(inspection.spans.size())});
  for (const InspectedLine& line : inspection.lines) {
    out.insert(out.end(),
               {number(line.begin), number(line.end), line.number,
                static_cast<std::int32_t>(line.outcome), number(line.body_size),
                number(line.used_after), number(line.first_span), number(line.span_count)});
  }
  for (const ListingSpan& span : inspection.spans) {
    out.insert(out.end(), {number(span.begin), number(span.end),
                           static_cast<std::int32_t>(span.kind), span.value});
  }
}

/// The image's inspection: outcome, ssc header, image start, header bytes held, the two magic
/// bytes, version, checksum, length, computed checksum, autorun, covered, cut, the item count
/// and the record count; then four numbers an item and six a record.
EMSCRIPTEN_KEEPALIVE void vosk_inspect_image(const std::uint8_t* data, std::size_t size,
                                             std::size_t limit) {
  const ImageInspection inspection = inspect_image(input_of(data, size), limit);
  std::vector<std::int32_t>& out = g_result.numbers;
  out.clear();
  out.reserve(15 + inspection.items.size() * 4 + inspection.records.size() * 6);
  const ImageHeader& header = inspection.header;
  out.insert(
      out.end(),
      {static_cast<std::int32_t>(inspection.outcome), inspection.ssc_header ? 1 : 0,
       number(inspection.image_begin), number(inspection.header_held), header.magic[0],
       header.magic[1], header.version, header.checksum, header.length,
       inspection.computed_checksum, inspection.autorun ? 1 : 0, inspection.covered,
       inspection.cut ? 1 : 0, number(inspection.items.size()), number(inspection.records.size())});
  for (const ImageItem& item : inspection.items) {
    out.insert(out.end(),
               {number(item.begin), number(item.end), static_cast<std::int32_t>(item.kind),
                static_cast<std::int32_t>(item.value)});
  }
  for (const ImageRecord& record : inspection.records) {
    out.insert(out.end(),
               {number(record.begin), number(record.end), record.line_number,
                record.complete ? 1 : 0, number(record.first_item), number(record.item_count)});
  }
}

/// What the module needs to know of the format, as text: the keyword texts by code, the
/// sizes, and the names of the kinds, in the order of their enums.
EMSCRIPTEN_KEEPALIVE void vosk_describe() {
  std::string& text = g_result.text;
  text = "{\"keywords\":{";
  bool first = true;
  for (std::size_t row = 0; row < kKeywordSearchCount; ++row) {
    if (!first) text += ',';
    first = false;
    text += '"' + std::to_string(kKeywords[row].code) + "\":\"" + std::string(kKeywords[row].text) +
            '"';
  }
  text += "},\"lineNumberKeywords\":[";
  for (std::size_t i = 0; i < kLineNumberKeywords.size(); ++i) {
    text += (i == 0 ? "" : ",") + std::to_string(kLineNumberKeywords[i]);
  }
  text += "],\"imageSize\":" + std::to_string(kImageSize) +
          ",\"sscHeaderSize\":" + std::to_string(kSscHeaderSize) +
          ",\"headerSize\":" + std::to_string(kHeaderSize) +
          ",\"programBytes\":" + std::to_string(kProgramBufferSize) +
          ",\"maxBodySize\":" + std::to_string(kMaxBodySize) +
          ",\"formatVersion\":" + std::to_string(static_cast<int>(kFormatVersion)) +
          ",\"listingSpanKinds\":" + json_list(kListingSpanKindNames) +
          ",\"lineOutcomes\":" + json_list(kLineOutcomeNames) +
          ",\"imageItemKinds\":" + json_list(kImageItemKindNames) +
          ",\"imageOutcomes\":" + json_list(kImageOutcomeNames) + "}";
}

}  // extern "C"
