// labels_fuzz: any bytes as a labelled listing, numbered, checked and inspected; and as a
// numbered listing, labelled and numbered back.
//
// Besides the sanitizers, each run checks that numbering either refuses with errors that lie in
// the file, in order, each with its row and column, or gives a listing; that the check and the
// inspection of the labelled listing stay in the file; and that a listing that encodes and can
// be labelled numbers back to a listing of the identical image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/labels.h"
#include "tests/support/run.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "labels_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void check_numbering(const Bytes& bytes, NumberOptions options) {
  const NumberResult numbered = number_listing(bytes, options);
  std::size_t last = 0;
  for (const LabelError& e : numbered.errors) {
    if (e.range.begin > e.range.end || e.range.end > bytes.size())
      finding("an error outside the file", e.message);
    if (e.range.begin < last) finding("errors out of order", e.message);
    if (e.row == 0 || e.column == 0) finding("an error without its place", e.message);
    last = e.range.begin;
  }
  if ((numbered.status == kNumbered) != numbered.errors.empty())
    finding("status and errors disagree", numbered.message);
  if (numbered.status == kNumbered && numbered.output != numbered.numbered)
    finding("the output is not the numbered listing", "");

  const LabelledCheck checked = check_labelled(bytes, options);
  for (const Diagnostic& d : checked.check.diagnostics) {
    if (d.begin > d.end || d.end > bytes.size())
      finding("a diagnostic outside the file", d.message);
  }
  const ListingInspection inspection = inspect_labelled(bytes);
  std::size_t at = 0;
  for (const ListingSpan& span : inspection.spans) {
    if (span.begin < at || span.end <= span.begin || span.end > bytes.size()) {
      finding("a span outside the file or out of order", std::to_string(span.begin));
    }
    at = span.end;
  }
}

void check_labelling(const Bytes& bytes, NumberOptions options) {
  const LabelResult labelled = label_file(bytes, FileKind::kListing, options);
  if (labelled.status != kLabelled) return;
  const NumberResult back = number_listing(labelled.output, options);
  if (back.status != kNumbered) finding("a labelled listing does not number back", back.message);
  const Conversion before = Conversion::encode(text_of(bytes));
  const Conversion after = Conversion::encode(text_of(back.output));
  if (before.status != after.status || before.output != after.output) {
    finding("the labelled listing numbers back to another image", hex(bytes).substr(0, 2000));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, data + size);
  const NumberOptions options{static_cast<std::uint16_t>(size % 100),
                              static_cast<std::uint16_t>(1 + size % 13)};
  check_numbering(bytes, options);
  check_labelling(bytes, options);
  return 0;
}
