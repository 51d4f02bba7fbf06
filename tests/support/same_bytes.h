// A comparison of two files' bytes for the tests, which says where they first differ.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "tests/support/run.h"

inline testing::AssertionResult same(const Bytes& a, const Bytes& b) {
  if (a == b) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return testing::AssertionFailure()
         << "of " << a.size() << " and " << b.size() << " bytes, they differ from offset " << at;
}
