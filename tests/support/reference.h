// A plain encoder, written straight from the listing rules with no regard for speed, that the
// real one is compared against.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/run.h"

/// What the encoder must give for `listing`: the image (empty when refused) and the console
/// text, CR LF included.
struct ReferenceResult {
  Bytes image;
  std::string console;
};

ReferenceResult reference_encode(std::string_view listing, bool autorun);
