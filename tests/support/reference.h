// A plain encoder, written straight from the listing rules with no regard for speed, that the
// real one is compared against.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run.h"

/// What the encoder must give for `listing`: the image (empty when refused) and the console
/// text, CR LF included.
struct ReferenceResult {
  Bytes image;
  std::string console;
};

ReferenceResult reference_encode(std::string_view listing, bool autorun);

struct RenumberEdit;

/// What is wrong with renumbering's `edits` of a listing, or nothing: each must replace digits
/// (a minus sign before them, carriage returns among them) by digits and the same carriage
/// returns, in file order, none overlapping, and give `output` when applied to `listing`.
std::string wrong_listing_edits(std::span<const std::uint8_t> listing,
                                const std::vector<RenumberEdit>& edits,
                                std::span<const std::uint8_t> output);
