/*
 * Checks that Result carries either a value or an Error, that TRY passes an error on to the
 * caller, and that move-only values can be taken out.
 */
#include "core/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace dravik {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return Error(std::string("not a digit: ") + c);
  return c - '0';
}

Result<int> sum_digits(char a, char b) {
  // On an error TRY returns from sum_digits at once, so b is not parsed and 'x' is the digit
  // reported.
  int x = TRY(parse_digit(a));
  int y = TRY(parse_digit(b));
  return x + y;
}

TEST(Result, TryPropagatesTheFirstError) {
  EXPECT_EQ(sum_digits('3', '4').value(), 7);
  auto failed = sum_digits('x', 'y');
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "not a digit: x");
}

TEST(Result, HoldsMoveOnlyValues) {
  Result<std::unique_ptr<int>> r = std::make_unique<int>(5);
  auto owned = r.release_value();
  EXPECT_EQ(*owned, 5);
}

}  // namespace
}  // namespace dravik
