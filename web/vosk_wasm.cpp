// The functions the JavaScript module calls: one conversion over memory streams, as the command
// line runs it, and the inspections, handed over as flat arrays of 32-bit numbers.
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/breakdown.h"
#include "convert/check.h"
#include "convert/convert.h"
#include "convert/labels.h"
#include "convert/program.h"
#include "convert/renumber.h"
#include "convert/state.h"
#include "driver/command_line.h"
#include "image/format.h"
#include "image/header.h"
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

using Numbers = std::vector<std::int32_t>;

// A flat record's field as the module hands it over: its name (a path, "header.version", for a
// field of a field), its type ("number", "bool", "optional" for a number that is left out where
// it is -1, "text" for a text handed over beside the numbers, the format's list of names that
// its value indexes, or the shape of the records of a list) and how it is read.
template <typename Record>
struct Field {
  std::string_view name;
  std::string_view type;
  void (*put)(const Record&, Numbers&);
};

// The record that a pointer to a member belongs to.
template <typename Member>
struct MemberOf;
template <typename Record, typename Value>
struct MemberOf<Value Record::*> {
  using RecordType = Record;
};
template <auto kMember>
using RecordOf = typename MemberOf<decltype(kMember)>::RecordType;

// A number, a bool or an enum's index.
template <auto kMember>
void put(const RecordOf<kMember>& record, Numbers& out) {
  out.push_back(static_cast<std::int32_t>(record.*kMember));
}

// A text: where it begins in the result's text and its length, the text put there.
template <auto kMember>
void put_text(const RecordOf<kMember>& record, Numbers& out) {
  const std::string& text = record.*kMember;
  out.push_back(number(g_result.text.size()));
  out.push_back(number(text.size()));
  g_result.text += text;
}

// A list of records: their count, then each one's fields in order.
template <auto kMember, const auto& kShape>
void put_list(const RecordOf<kMember>& record, Numbers& out) {
  const auto& list = record.*kMember;
  out.reserve(out.size() + 1 + list.size() * kShape.size());
  out.push_back(number(list.size()));
  for (const auto& element : list) {
    for (const auto& field : kShape) field.put(element, out);
  }
}

constexpr std::array<Field<InspectedLine>, 8> kLineShape{{
    {"begin", "number", put<&InspectedLine::begin>},
    {"end", "number", put<&InspectedLine::end>},
    {"number", "number", put<&InspectedLine::number>},
    {"outcome", "lineOutcomes", put<&InspectedLine::outcome>},
    {"bodySize", "number", put<&InspectedLine::body_size>},
    {"usedAfter", "number", put<&InspectedLine::used_after>},
    {"firstSpan", "number", put<&InspectedLine::first_span>},
    {"spanCount", "number", put<&InspectedLine::span_count>},
}};

constexpr std::array<Field<ListingSpan>, 4> kSpanShape{{
    {"begin", "number", put<&ListingSpan::begin>},
    {"end", "number", put<&ListingSpan::end>},
    {"kind", "listingSpanKinds", put<&ListingSpan::kind>},
    {"value", "number", put<&ListingSpan::value>},
}};

constexpr std::array<Field<ImageItem>, 4> kItemShape{{
    {"begin", "number", put<&ImageItem::begin>},
    {"end", "number", put<&ImageItem::end>},
    {"kind", "imageItemKinds", put<&ImageItem::kind>},
    {"value", "number", put<&ImageItem::value>},
}};

constexpr std::array<Field<ImageRecord>, 6> kRecordShape{{
    {"begin", "number", put<&ImageRecord::begin>},
    {"end", "number", put<&ImageRecord::end>},
    {"lineNumber", "number", put<&ImageRecord::line_number>},
    {"complete", "bool", put<&ImageRecord::complete>},
    {"firstItem", "number", put<&ImageRecord::first_item>},
    {"itemCount", "number", put<&ImageRecord::item_count>},
}};

constexpr std::array<Field<Diagnostic>, 7> kDiagnosticShape{{
    {"kind", "diagnosticKinds", put<&Diagnostic::kind>},
    {"severity", "severities", put<&Diagnostic::severity>},
    {"line", "number", put<&Diagnostic::line>},
    {"begin", "number", put<&Diagnostic::begin>},
    {"end", "number", put<&Diagnostic::end>},
    {"message", "text", put_text<&Diagnostic::message>},
    {"target", "optional", put<&Diagnostic::target>},
}};

// A range's two ends, as two fields.
template <auto kMember>
void put_begin(const RecordOf<kMember>& record, Numbers& out) {
  out.push_back(number((record.*kMember).begin));
}
template <auto kMember>
void put_end(const RecordOf<kMember>& record, Numbers& out) {
  out.push_back(number((record.*kMember).end));
}
// An index that may be kNoIndex: -1 then.
template <auto kMember>
void put_index(const RecordOf<kMember>& record, Numbers& out) {
  const std::size_t index = record.*kMember;
  out.push_back(index == kNoIndex ? -1 : number(index));
}

constexpr std::array<Field<ProgramLine>, 14> kProgramLineShape{{
    {"begin", "number", put_begin<&ProgramLine::text>},
    {"end", "number", put_end<&ProgramLine::text>},
    {"numberBegin", "number", put_begin<&ProgramLine::number>},
    {"numberEnd", "number", put_end<&ProgramLine::number>},
    {"number", "number", put<&ProgramLine::stored>},
    {"written", "number",
     [](const ProgramLine& line, Numbers& out) {
       // Past the 32 bits of a field, as wide as any number written can be told apart.
       out.push_back(static_cast<std::int32_t>(
           std::clamp<std::int64_t>(line.written, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max())));
     }},
    {"inProgram", "bool", put<&ProgramLine::in_program>},
    {"first", "bool", put<&ProgramLine::first>},
    {"leadingBlank", "bool", put<&ProgramLine::leading_blank>},
    {"firstTarget", "number", put<&ProgramLine::first_target>},
    {"targetCount", "number", put<&ProgramLine::target_count>},
    {"firstJump", "number", put<&ProgramLine::first_jump>},
    {"jumpCount", "number", put<&ProgramLine::jump_count>},
    {"fieldEnd", "number", put_end<&ProgramLine::field>},
}};

constexpr std::array<Field<ProgramTarget>, 12> kProgramTargetShape{{
    {"begin", "number", put_begin<&ProgramTarget::digits>},
    {"end", "number", put_end<&ProgramTarget::digits>},
    {"value", "number", put<&ProgramTarget::value>},
    {"line", "number", put<&ProgramTarget::line>},
    {"names", "number", put<&ProgramTarget::names>},
    {"standing", "standings", put<&ProgramTarget::standing>},
    {"nameBegin", "number", put_begin<&ProgramTarget::name>},
    {"droppedBegin", "number", put_begin<&ProgramTarget::dropped>},
    {"droppedEnd", "number", put_end<&ProgramTarget::dropped>},
    {"swallowedBegin", "number", put_begin<&ProgramTarget::swallowed>},
    {"swallowedEnd", "number", put_end<&ProgramTarget::swallowed>},
    {"listedCount", "number", put<&ProgramTarget::listed_count>},
}};

constexpr std::array<Field<std::size_t>, 1> kJumpShape{{
    {"target", "number",
     [](const std::size_t& target, Numbers& out) { out.push_back(number(target)); }},
}};

constexpr std::array<Field<ListedNumber>, 5> kListedShape{{
    {"begin", "number", put_begin<&ListedNumber::digits>},
    {"end", "number", put_end<&ListedNumber::digits>},
    {"value", "number", put<&ListedNumber::value>},
    {"target", "number", put<&ListedNumber::target>},
    {"names", "number", put<&ListedNumber::names>},
}};

constexpr std::array<Field<Unstored>, 6> kUnstoredShape{{
    {"begin", "number", put_begin<&Unstored::range>},
    {"end", "number", put_end<&Unstored::range>},
    {"kind", "unstoredKinds", put<&Unstored::kind>},
    {"line", "number", put_index<&Unstored::line>},
    {"number", "number", put<&Unstored::number>},
    {"count", "number", put<&Unstored::count>},
}};

constexpr std::array<Field<TextRegion>, 4> kRegionShape{{
    {"begin", "number", put_begin<&TextRegion::range>},
    {"end", "number", put_end<&TextRegion::range>},
    {"kind", "standings", put<&TextRegion::kind>},
    {"line", "number", put<&TextRegion::line>},
}};

constexpr std::array<Field<ListingInspection>, 8> kListingShape{{
    {"used", "number", put<&ListingInspection::used>},
    {"limit", "number",
     [](const ListingInspection&, Numbers& out) { out.push_back(number(kProgramBufferSize)); }},
    {"refused", "bool", put<&ListingInspection::refused>},
    {"refusedLine", "number",
     [](const ListingInspection& inspection, Numbers& out) {
       out.push_back(inspection.refused ? number(inspection.refused_line) : -1);
     }},
    {"inspectedEnd", "number", put<&ListingInspection::inspected_end>},
    {"lines", "line", put_list<&ListingInspection::lines, kLineShape>},
    {"spans", "span", put_list<&ListingInspection::spans, kSpanShape>},
    {"regions", "region", put_list<&ListingInspection::regions, kRegionShape>},
}};

// A check and the program model it was made from, handed over together: the page and the
// editors take their jumps from the same model that the check reads.
struct CheckedProgram {
  CheckResult check;
  Program program;
  // A labelled listing's: its labels and the places where they stand for numbers.
  std::vector<LabelDefinition> labels;
  std::vector<LabelUse> uses;
};

constexpr std::array<Field<LabelDefinition>, 5> kLabelShape{{
    {"name", "text", put_text<&LabelDefinition::name>},
    {"number", "number", put<&LabelDefinition::number>},
    {"begin", "number", put_begin<&LabelDefinition::range>},
    {"end", "number", put_end<&LabelDefinition::range>},
    {"uses", "number", put<&LabelDefinition::uses>},
}};

constexpr std::array<Field<LabelUse>, 3> kLabelUseShape{{
    {"begin", "number", put_begin<&LabelUse::range>},
    {"end", "number", put_end<&LabelUse::range>},
    {"label", "number", put<&LabelUse::label>},
}};

// A list of the program's, read as one of the check's fields.
template <auto kMember, const auto& kShape>
void put_program_list(const CheckedProgram& record, Numbers& out) {
  put_list<kMember, kShape>(record.program, out);
}

constexpr std::array<Field<CheckedProgram>, 13> kCheckShape{{
    {"kind", "fileKinds",
     [](const CheckedProgram& record, Numbers& out) {
       put<&CheckResult::kind>(record.check, out);
     }},
    {"diagnostics", "diagnostic",
     [](const CheckedProgram& record, Numbers& out) {
       put_list<&CheckResult::diagnostics, kDiagnosticShape>(record.check, out);
     }},
    {"program.used", "number",
     [](const CheckedProgram& record, Numbers& out) { put<&Program::used>(record.program, out); }},
    {"program.limit", "number",
     [](const CheckedProgram&, Numbers& out) { out.push_back(number(kProgramBufferSize)); }},
    {"program.refused", "bool",
     [](const CheckedProgram& record, Numbers& out) {
       put<&Program::refused>(record.program, out);
     }},
    {"program.lines", "programLine", put_program_list<&Program::lines, kProgramLineShape>},
    {"program.targets", "programTarget", put_program_list<&Program::targets, kProgramTargetShape>},
    {"program.jumps", "jump", put_program_list<&Program::jumps, kJumpShape>},
    {"program.listed", "listedNumber", put_program_list<&Program::listed, kListedShape>},
    {"program.unstored", "unstored", put_program_list<&Program::unstored, kUnstoredShape>},
    {"program.regions", "region", put_program_list<&Program::regions, kRegionShape>},
    {"labels", "label", put_list<&CheckedProgram::labels, kLabelShape>},
    {"labelUses", "labelUse", put_list<&CheckedProgram::uses, kLabelUseShape>},
}};

constexpr std::array<Field<NumberedRow>, 2> kNumberedRowShape{{
    {"row", "number", put<&NumberedRow::row>},
    {"number", "number", put<&NumberedRow::number>},
}};

constexpr std::array<Field<LabelError>, 5> kLabelErrorShape{{
    {"begin", "number", put_begin<&LabelError::range>},
    {"end", "number", put_end<&LabelError::range>},
    {"row", "number", put<&LabelError::row>},
    {"column", "number", put<&LabelError::column>},
    {"message", "text", put_text<&LabelError::message>},
}};

// The output goes by itself, as a conversion's does.
constexpr std::array<Field<NumberResult>, 5> kNumberShape{{
    {"status", "number", put<&NumberResult::status>},
    {"message", "text", put_text<&NumberResult::message>},
    {"lines", "numberedRow", put_list<&NumberResult::lines, kNumberedRowShape>},
    {"labels", "label", put_list<&NumberResult::labels, kLabelShape>},
    {"errors", "labelError", put_list<&NumberResult::errors, kLabelErrorShape>},
}};

constexpr std::array<Field<LabelResult>, 4> kLabelResultShape{{
    {"status", "number", put<&LabelResult::status>},
    {"message", "text", put_text<&LabelResult::message>},
    {"labels", "number", put<&LabelResult::labels>},
    {"fromRemarks", "number", put<&LabelResult::from_remarks>},
}};

constexpr std::array<Field<LineMap>, 2> kLineMapShape{{
    {"from", "number", put<&LineMap::from>},
    {"to", "number", put<&LineMap::to>},
}};

// Each edit's new bytes as a text of one character a byte.
constexpr std::array<Field<RenumberEdit>, 3> kEditShape{{
    {"begin", "number", put<&RenumberEdit::begin>},
    {"end", "number", put<&RenumberEdit::end>},
    {"text", "text", put_text<&RenumberEdit::text>},
}};

// The output goes by itself, as a conversion's does.
constexpr std::array<Field<RenumberResult>, 4> kRenumberShape{{
    {"status", "number", put<&RenumberResult::status>},
    {"message", "text", put_text<&RenumberResult::message>},
    {"lines", "lineMap", put_list<&RenumberResult::lines, kLineMapShape>},
    {"edits", "edit", put_list<&RenumberResult::edits, kEditShape>},
}};

// A header field as the image stores it.
template <HeaderField kField>
void put_header(const ImageInspection& inspection, Numbers& out) {
  out.push_back(field_value(inspection.header, kField));
}

constexpr std::array<Field<ImageInspection>, 16> kImageShape{{
    {"outcome", "imageOutcomes", put<&ImageInspection::outcome>},
    {"sscHeader", "bool", put<&ImageInspection::ssc_header>},
    {"imageBegin", "number", put<&ImageInspection::image_begin>},
    {"headerHeld", "number", put<&ImageInspection::header_held>},
    {"header.magic.0", "number",
     [](const ImageInspection& inspection, Numbers& out) {
       out.push_back(inspection.header.magic[0]);
     }},
    {"header.magic.1", "number",
     [](const ImageInspection& inspection, Numbers& out) {
       out.push_back(inspection.header.magic[1]);
     }},
    {"header.version", "number", put_header<HeaderField::kVersionField>},
    {"header.checksum", "number", put_header<HeaderField::kChecksumField>},
    {"header.length", "number", put_header<HeaderField::kLengthField>},
    {"computedChecksum", "number", put<&ImageInspection::computed_checksum>},
    {"checksumMatches", "bool", put<&ImageInspection::checksum_matches>},
    {"autorun", "bool", put<&ImageInspection::autorun>},
    {"covered", "number", put<&ImageInspection::covered>},
    {"cut", "bool", put<&ImageInspection::cut>},
    {"items", "item", put_list<&ImageInspection::items, kItemShape>},
    {"records", "record", put_list<&ImageInspection::records, kRecordShape>},
}};

// One record's fields, in order; its texts in the result's text.
template <typename Record, std::size_t kCount>
void put_record(const Record& record, const std::array<Field<Record>, kCount>& shape) {
  Numbers& out = g_result.numbers;
  out.clear();
  g_result.text.clear();
  for (const Field<Record>& field : shape) field.put(record, out);
}

// The most memory each call takes for a byte of its input: for every byte, its copy and what
// the call keeps of the whole file (an inspection's record of the bytes the text reader drops);
// for every byte it inspects, what it builds of it (the lines and spans, their flat numbers,
// the doubling of the lists as they grow; renumbering's new file beside the old). An
// inspection inspects the lines that begin before its limit. Each is what the inputs that take
// the most were measured to take (an empty line some 150 bytes, a carriage return 8), with
// room to spare: web/test/module.test.mjs makes each call at its limit.
struct InputCost {
  std::string_view call;
  std::size_t per_byte;
  std::size_t per_inspected_byte;
};
constexpr std::array<InputCost, 10> kInputCosts{{
    {"decode", 1, 0},
    {"encode", 1, 0},
    {"detectKind", 1, 0},
    {"inspectListing", 10, 200},
    {"inspectImage", 1, 0},
    {"check", 2, 0},
    {"renumber", 3, 0},
    {"salvage", 1, 0},
    // A labelled listing's `@a@a@a...`: for each name, its place and its number's piece.
    {"number", 64, 0},
    {"label", 64, 0},
}};

// Memory that the calls may not count on: the module's own data and stack, the result of the
// last call until it is released, and what the allocator loses between its blocks.
constexpr std::size_t kReservedMemory = std::size_t{64} << 20;

// The memory the calls may count on: what the module may grow to, less the reserve. A larger
// need is refused before the input is copied: a failed allocation would end the module, and
// the memory it grew to would stay grown.
std::size_t memory_budget() {
  const std::size_t most = emscripten_get_heap_max();
  return most > kReservedMemory ? most - kReservedMemory : 0;
}

// The largest input of each call that is inspected whole (or has nothing to inspect).
std::size_t input_limit(const InputCost& cost) {
  return memory_budget() / (cost.per_byte + cost.per_inspected_byte);
}

std::string quoted(std::string_view text) { return '"' + std::string(text) + '"'; }

// A JSON array of `each(element)` for every element of `range`.
template <typename Range, typename Each>
std::string json_array(const Range& range, Each each) {
  std::string list = "[";
  for (const auto& element : range) list += (list.size() == 1 ? "" : ",") + each(element);
  return list + "]";
}

// A shape as JSON: [["name","type"],...].
template <typename Shape>
std::string json_shape(const Shape& shape) {
  return json_array(shape, [](const auto& field) {
    return '[' + quoted(field.name) + ',' + quoted(field.type) + ']';
  });
}

/// The kind `file` is taken for: `kind` 0 an image, 1 a listing, -1 as detect_kind() takes it.
FileKind taken_kind(std::span<const std::uint8_t> file, int kind) {
  if (kind < 0) return detect_kind(file);
  return kind == 0 ? FileKind::kImage : FileKind::kListing;
}

}  // namespace

extern "C" {

/// Runs one conversion (0: t, image to listing; 1: b, listing to image) and returns the exit
/// status; the output file, what was printed and whether the file is kept stay until the next
/// call.
EMSCRIPTEN_KEEPALIVE int vosk_convert(int operation, const std::uint8_t* data, std::size_t size,
                                      int autorun) {
  MemoryOutput console;
  MemoryInput input = MemoryInput::viewing(input_of(data, size));
  MemoryOutput output;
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

/// The listing of the records a damaged image holds (salvage_listing()), in the output.
EMSCRIPTEN_KEEPALIVE void vosk_salvage(const std::uint8_t* data, std::size_t size) {
  g_result = {};
  g_result.output = salvage_listing(input_of(data, size));
}

/// Gives the memory of the last result back.
EMSCRIPTEN_KEEPALIVE void vosk_release() { g_result = {}; }

/// 0: an image, 1: a listing; `data` holds the first bytes of a file of `whole_size` bytes.
EMSCRIPTEN_KEEPALIVE int vosk_detect_kind(const std::uint8_t* data, std::size_t size,
                                          std::size_t whole_size) {
  return detect_kind(input_of(data, size), whole_size) == FileKind::kImage ? 0 : 1;
}

/// The listing's inspection, flat: the fields of kListingShape, a list as its count and then
/// its records' fields.
EMSCRIPTEN_KEEPALIVE void vosk_inspect_listing(const std::uint8_t* data, std::size_t size,
                                               std::size_t limit) {
  put_record(inspect_listing(input_of(data, size), limit), kListingShape);
}

/// A labelled listing's inspection (inspect_labelled()), flat as kListingShape says.
EMSCRIPTEN_KEEPALIVE void vosk_inspect_labelled(const std::uint8_t* data, std::size_t size,
                                                std::size_t limit) {
  put_record(inspect_labelled(input_of(data, size), limit), kListingShape);
}

/// The image's inspection, flat as kImageShape says.
EMSCRIPTEN_KEEPALIVE void vosk_inspect_image(const std::uint8_t* data, std::size_t size,
                                             std::size_t limit) {
  put_record(inspect_image(input_of(data, size), limit), kImageShape);
}

/// The check of a listing or an image (`kind` 0: an image, 1: a listing, 2: a labelled listing,
/// -1: as detect_kind() takes it), flat as kCheckShape says, its messages in the text.
EMSCRIPTEN_KEEPALIVE void vosk_check(const std::uint8_t* data, std::size_t size, int kind) {
  const std::span<const std::uint8_t> file = input_of(data, size);
  if (kind == 2) {
    LabelledCheck labelled = check_labelled(file);
    put_record(
        CheckedProgram{std::move(labelled.check), std::move(labelled.program),
                       std::move(labelled.numbered.labels), std::move(labelled.numbered.uses)},
        kCheckShape);
    return;
  }
  const FileKind taken = taken_kind(file, kind);
  CheckedProgram checked{{}, read_program(file, taken), {}, {}};
  checked.check = check_program(checked.program, file);
  put_record(checked, kCheckShape);
}

/// Renumbers a listing or an image (`kind` as vosk_check() takes it): the file in the output,
/// the rest flat as kRenumberShape says, its message in the text.
EMSCRIPTEN_KEEPALIVE void vosk_renumber(const std::uint8_t* data, std::size_t size, int kind,
                                        int start, int step, int keep_missing) {
  const std::span<const std::uint8_t> file = input_of(data, size);
  const RenumberOptions options{static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(step),
                                keep_missing != 0};
  const FileKind taken = taken_kind(file, kind);
  RenumberResult result = renumber_program(read_program(file, taken), file, options);
  put_record(result, kRenumberShape);
  g_result.output = std::move(result.output);
}

/// Numbers a labelled listing: the numbered listing in the output, the rest flat as kNumberShape
/// says, its messages in the text.
EMSCRIPTEN_KEEPALIVE void vosk_number(const std::uint8_t* data, std::size_t size, int start,
                                      int step) {
  NumberResult result = number_listing(
      input_of(data, size), {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(step)});
  put_record(result, kNumberShape);
  g_result.output = std::move(result.output);
}

/// Labels a listing or an image (`kind` as taken_kind() takes it): the labelled listing in the
/// output, the rest flat as kLabelResultShape says.
EMSCRIPTEN_KEEPALIVE void vosk_label(const std::uint8_t* data, std::size_t size, int kind,
                                     int start, int step) {
  const std::span<const std::uint8_t> file = input_of(data, size);
  const FileKind taken = taken_kind(file, kind);
  LabelResult result = label_file(
      file, taken, {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(step)});
  put_record(result, kLabelResultShape);
  g_result.output = std::move(result.output);
}

/// What the module needs to know of the format, as JSON: the keyword texts by code, the sizes,
/// codes and header fields, the names of the kinds in the order of their enums, and the shape
/// of each flat record that the inspections hand over.
EMSCRIPTEN_KEEPALIVE void vosk_describe() {
  const auto number = [](std::size_t value) { return std::to_string(value); };
  std::string& text = g_result.text;
  text = "{\"keywords\":{";
  for (std::size_t row = 0; row < kKeywordSearchCount; ++row) {
    text += (row == 0 ? "" : ",") + quoted(number(kKeywords[row].code)) + ':' +
            quoted(kKeywords[row].text);
  }
  text += "},\"lineNumberKeywords\":" + json_array(kLineNumberKeywords, number) +
          ",\"headerFields\":" +
          json_array(kHeaderFields,
                     [&](const HeaderFieldPlace& field) {
                       return "{\"name\":" + quoted(field.name) +
                              ",\"offset\":" + number(field.offset) +
                              ",\"size\":" + number(field.size) + '}';
                     }) +
          ",\"magic\":" + quoted(std::string(kMagic.begin(), kMagic.end()));
  for (const auto& [name, value] :
       {std::pair<std::string_view, std::size_t>{"imageSize", kImageSize},
        {"sscHeaderSize", kSscHeaderSize},
        {"headerSize", kHeaderSize},
        {"programBytes", kProgramBufferSize},
        {"maxBodySize", kMaxBodySize},
        {"recordOverhead", kRecordOverhead},
        {"formatVersion", kFormatVersion},
        {"numberToken", kNumberToken},
        {"detectBytes", kDetectBytes}}) {
    text += ',' + quoted(name) + ':' + number(value);
  }
  text += ",\"memoryBudget\":" + number(memory_budget()) + ",\"inputLimits\":{";
  for (const InputCost& cost : kInputCosts) {
    text += (&cost == kInputCosts.data() ? "" : ",") + quoted(cost.call) + ':' +
            number(input_limit(cost));
  }
  text += "},\"inputCosts\":{";
  for (const InputCost& cost : kInputCosts) {
    text += (&cost == kInputCosts.data() ? "" : ",") + quoted(cost.call) + ":[" +
            number(cost.per_byte) + ',' + number(cost.per_inspected_byte) + ']';
  }
  text +=
      "},\"listingSpanKinds\":" + json_array(kListingSpanKindNames, quoted) +
      ",\"lineOutcomes\":" + json_array(kLineOutcomeNames, quoted) +
      ",\"imageItemKinds\":" + json_array(kImageItemKindNames, quoted) +
      ",\"imageOutcomes\":" + json_array(kImageOutcomeNames, quoted) +
      ",\"diagnosticKinds\":" + json_array(kDiagnosticKindNames, quoted) +
      ",\"severities\":" + json_array(kSeverityNames, quoted) +
      ",\"fileKinds\":" + json_array(kFileKindNames, quoted) +
      ",\"standings\":" + json_array(kStandingNames, quoted) +
      ",\"unstoredKinds\":" + json_array(kUnstoredKindNames, quoted) +
      ",\"shapes\":{\"listing\":" + json_shape(kListingShape) +
      ",\"line\":" + json_shape(kLineShape) + ",\"span\":" + json_shape(kSpanShape) +
      ",\"image\":" + json_shape(kImageShape) + ",\"item\":" + json_shape(kItemShape) +
      ",\"record\":" + json_shape(kRecordShape) + ",\"check\":" + json_shape(kCheckShape) +
      ",\"diagnostic\":" + json_shape(kDiagnosticShape) +
      ",\"renumber\":" + json_shape(kRenumberShape) + ",\"lineMap\":" + json_shape(kLineMapShape) +
      ",\"edit\":" + json_shape(kEditShape) + ",\"programLine\":" + json_shape(kProgramLineShape) +
      ",\"programTarget\":" + json_shape(kProgramTargetShape) +
      ",\"jump\":" + json_shape(kJumpShape) + ",\"listedNumber\":" + json_shape(kListedShape) +
      ",\"unstored\":" + json_shape(kUnstoredShape) + ",\"region\":" + json_shape(kRegionShape) +
      ",\"label\":" + json_shape(kLabelShape) + ",\"labelUse\":" + json_shape(kLabelUseShape) +
      ",\"numberResult\":" + json_shape(kNumberShape) +
      ",\"numberedRow\":" + json_shape(kNumberedRowShape) +
      ",\"labelError\":" + json_shape(kLabelErrorShape) +
      ",\"labelResult\":" + json_shape(kLabelResultShape) + "}}";
}

}  // extern "C"
