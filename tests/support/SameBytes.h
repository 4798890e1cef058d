// Compares byte strings of any size and tells a mismatch in a few lines, so that a failing
// comparison of megabytes stays small: both sizes, the first offset where they differ, and an
// escaped excerpt of each around that offset.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace quillon::test {

testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected);

} // namespace quillon::test
