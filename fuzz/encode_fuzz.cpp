// encode_fuzz: any bytes as a listing, encoded in memory as the driver encodes a file; a
// listing of odd length is encoded as autorun, so both kinds are fuzzed without giving any byte
// of the input a meaning of its own.
//
// Besides the sanitizers, each run checks that the encoder either refuses with one of its
// messages and writes nothing, or writes one well-formed 8192-byte image; and that decoding
// that image and encoding the listing again gives the same image, byte for byte; and that the
// plain encoder of the tests gives the same image and message; that reading the listing in
// pieces changes nothing, and a read that fails is reported; that the check refuses where the
// encoder does, with its message; and that renumbering a listing that encodes gives one that
// encodes to the image renumbered, which renumbering again leaves as it is (or is refused, where
// a target kept as it was would come to name a line).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/check.h"
#include "convert/renumber.h"
#include "tests/support/reference.h"
#include "tests/support/run.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "encode_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// Consumes the decimal number at the front of `text`; false when there is none or it is
// above `max`.
bool take_number(std::string_view& text, unsigned long max, unsigned long& value) {
  std::size_t digits = 0;
  value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 6) {
    value = value * 10 + static_cast<unsigned long>(text[digits] - '0');
    ++digits;
  }
  text.remove_prefix(digits);
  return digits > 0 && value <= max;
}

bool is_line_refusal(std::string_view console, std::string_view prefix, std::string_view rest) {
  if (!console.starts_with(prefix)) return false;
  console.remove_prefix(prefix.size());
  unsigned long line = 0;
  return take_number(console, 65535, line) && console == rest;
}

bool is_refusal(std::string_view console) {
  return console == "Program is too long!\r\n" ||
         is_line_refusal(console, "Line ", " is too long!\r\n") ||
         is_line_refusal(console, "Line ", " has a character that cannot be stored!\r\n");
}

unsigned u16_at(const Bytes& image, std::size_t i) {
  return static_cast<unsigned>(image[i] | (image[i + 1] << 8));
}

// The image must be 8192 bytes: "BF0", the checksum and length of the covered bytes (the
// records and the end marker), records that each end in a line end, the end marker right
// after the last one, zero fill, and a length that the success line repeats.
void check_image(const Conversion& run, bool autorun) {
  const Bytes& image = run.output;
  if (image.size() != 8192) finding("image is not 8192 bytes", std::to_string(image.size()));
  if (image[0] != 'B' || image[1] != 'F' || image[2] != '0') finding("bad header", run.console);
  const unsigned length_field = u16_at(image, 5);
  if (((length_field & 0x8000) != 0) != autorun) finding("autorun flag wrong", run.console);
  const unsigned covered = length_field & 0x7FFF;
  if (covered < 1 || covered > 7669) finding("length out of range", std::to_string(covered));

  std::size_t at = 7;
  while (at < 7 + covered - 1) {
    const std::size_t record = image[at];
    if (record < 5 || at + record > 7 + covered - 1 || image[at + record - 1] != 0x0D) {
      finding("malformed record", "at offset " + std::to_string(at));
    }
    at += record;
  }
  if (at != 7 + covered - 1 || image[at] != 0x01) finding("no end marker", std::to_string(at));
  unsigned sum = 0;
  for (std::size_t i = 7; i < 7 + covered; ++i) sum += image[i];
  if ((sum & 0xFFFF) != u16_at(image, 3)) finding("bad checksum", std::to_string(sum));
  for (std::size_t i = 7 + covered; i < image.size(); ++i) {
    if (image[i] != 0) finding("fill is not zero", std::to_string(i));
  }
  if (run.console != "Encoding sucessful! " + std::to_string(covered) + " bytes used.\r\n") {
    finding("wrong success line", run.console);
  }
}

void check_and_renumber(std::string_view listing, const Conversion& run, bool autorun) {
  const Bytes bytes = bytes_of(listing);
  std::string refusal;
  for (const Diagnostic& d : check_listing(bytes).diagnostics) {
    if (d.begin > d.end || d.end > bytes.size())
      finding("a diagnostic outside the file", d.message);
    if (d.kind == DiagnosticKind::kRefused) refusal += d.message + "\r\n";
  }
  if (refusal != (run.status == 0 ? "" : run.console)) {
    finding("the check refuses other than the encoder", refusal + " / " + run.console);
  }
  const RenumberOptions options{static_cast<std::uint16_t>(bytes.size() % 100),
                                static_cast<std::uint16_t>(1 + bytes.size() % 13), true};
  const RenumberResult once = renumber_listing(bytes, options);
  if (run.status != 0) {
    if (once.status == kRenumbered || once.message + "\r\n" != run.console) {
      finding("renumbering refuses other than the encoder", once.message);
    }
    return;
  }
  if (once.status != kRenumbered) {
    // Kept targets may only be refused where one would come to name a line; there is then a
    // target that names no line, which renumbering without keeping refuses.
    RenumberOptions strict = options;
    strict.keep_missing = false;
    if (once.message.find("would then name one") == std::string::npos ||
        renumber_listing(bytes, strict).status != kNotRenumbered) {
      finding("a listing that encodes was not renumbered", once.message);
    }
    return;
  }
  const std::string wrong = wrong_listing_edits(bytes, once.edits, once.output);
  if (!wrong.empty()) finding("renumbering's edits are wrong", wrong);
  if (renumber_listing(once.output, options).output != once.output) {
    finding("renumbering again changed the listing", hex(once.output).substr(0, 2000));
  }
  const Conversion renumbered = Conversion::encode(text_of(once.output), autorun);
  if (renumbered.output != renumber_image(run.output, options).output) {
    finding("the renumbered listing's image is not the image renumbered",
            hex(once.output).substr(0, 2000));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view listing(reinterpret_cast<const char*>(data), size);
  const bool autorun = size % 2 == 1;
  const Conversion run = Conversion::encode(listing, autorun);
  // The plain encoder applies the rules one at a time; the fast one must give the same.
  const ReferenceResult expected = reference_encode(listing, autorun);
  if (run.console != expected.console || run.output != expected.image) {
    finding("differs from the plain encoder", run.console + " / " + expected.console);
  }
  // Read in pieces, every line that crosses one is tokenized in pieces too: the same again.
  const Conversion pieces =
      Conversion::encode(listing, autorun, Conversion::kNoLimit, {1 + (size / 2) % 37});
  if (pieces.console != run.console || pieces.output != run.output) {
    finding("reading in pieces changed the outcome", pieces.console + " / " + run.console);
  }
  // A read that fails refuses the listing as such, unless a refusal or a Ctrl-Z came first.
  const std::size_t fail_at = size / 3;
  const Conversion cut =
      Conversion::encode(listing, autorun, Conversion::kNoLimit, {1 + size % 11, fail_at});
  const bool ended_first = listing.find('\x1A') < fail_at;
  const bool as_expected = ended_first ? cut.console == run.console
                                       : cut.console == "Error reading input file\r\n" ||
                                             (run.status != 0 && cut.console == run.console);
  if (!as_expected) finding("a failed read was not reported as such", cut.console);
  check_and_renumber(listing, run, autorun);

  if (run.status != 0) {
    if (run.status != 1 || !is_refusal(run.console)) finding("unknown refusal", run.console);
    if (!run.output.empty()) finding("a refused listing wrote output", run.console);
    return 0;
  }
  check_image(run, autorun);

  const Conversion decoded = Conversion::decode(run.output);
  if (decoded.status != 0) finding("own image does not decode", decoded.console);
  const Conversion again = Conversion::encode(decoded.output_text(), autorun);
  if (again.output != run.output) {
    finding("decoding and encoding again changed the image",
            "listing: " + hex(decoded.output_text()).substr(0, 2000));
  }
  return 0;
}
