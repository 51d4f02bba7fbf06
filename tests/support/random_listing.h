// Random listings, the same for the same seed, for the tests that compare or round-trip them.
#pragma once

#include <string>

/// A listing of random lines, some well formed and some not: keywords in both cases, numbers
/// after the keywords that take one, odd blanks, tabs, carriage returns, bytes above 0x7F, now
/// and then a Ctrl-Z, a byte that cannot be stored, or a line too long.
std::string random_listing(unsigned seed);
