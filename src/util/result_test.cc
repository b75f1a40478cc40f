#include "util/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace util {
namespace {

struct Refusal {
  int status = 0;
};

TEST(ResultTest, holdsEitherTheValueOrTheError) {
  const Result<int> value = 7;
  EXPECT_TRUE(value.ok());
  EXPECT_TRUE(static_cast<bool>(value));
  EXPECT_EQ(7, value.value());
  EXPECT_EQ(7, *value);

  // A text error for a text value must be named: it cannot come from a conversion.
  const auto text_failure = Result<std::string>::failure("no such file");
  EXPECT_FALSE(text_failure.ok());
  EXPECT_FALSE(static_cast<bool>(text_failure));
  EXPECT_EQ("no such file", text_failure.error());
  const Result<std::string> text_value = std::string("no such file");
  EXPECT_TRUE(text_value.ok());

  const Result<int, Refusal> refused = Refusal{403};
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(403, refused.error().status);
}

TEST(ResultTest, movesAValueThatCannotBeCopiedOut) {
  Result<std::unique_ptr<int>> result = std::make_unique<int>(5);
  ASSERT_TRUE(result);
  const std::unique_ptr<int> taken = std::move(result).value();
  EXPECT_EQ(5, *taken);
}

TEST(ResultTest, voidResultIsASuccessUnlessMadeAFailure) {
  const Result<void> done;
  EXPECT_TRUE(done.ok());
  const auto failed = Result<void>::failure("disk full");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ("disk full", failed.error());
  const Result<void, Refusal> refused = Refusal{500};
  ASSERT_FALSE(refused);
  EXPECT_EQ(500, refused.error().status);
}

TEST(ResultDeathTest, readingTheWrongSideStopsTheProgram) {
  EXPECT_DEATH((void)Result<int>::failure("x").value(), "invariant failed");
  EXPECT_DEATH((void)Result<int>(1).error(), "invariant failed");
}

}  // namespace
}  // namespace util
