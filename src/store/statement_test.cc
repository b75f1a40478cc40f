/*
 * Checks that both forms of bindAll, the variadic one and the one over a run-time span, put an
 * integer, text, a flag and an absent value on ?1..?4 in order, by selecting the parameters back
 * from an in-memory database.
 */
#include "store/statement.h"

#include <gtest/gtest.h>

#include <vector>

#include "store/database.h"

namespace store {
namespace {

// Reads back what a statement bound to ?1..?4, as text, or "null".
std::vector<std::string> boundValues(Statement& statement) {
  std::vector<std::string> values;
  EXPECT_EQ(statement.step(), Statement::Step::row);
  for (int column = 0; column < 4; ++column) {
    // The flag reads back as "1" because bind stores it as integer 1. NULL is told apart by column
    // type, since columnText would give an empty string for it.
    values.push_back(statement.isNull(column) ? "null" : statement.columnText(column));
  }
  return values;
}

TEST(StatementTest, bindAllBindsItsValuesToTheParametersInOrder) {
  auto db = Database::open(":memory:");
  ASSERT_TRUE(db) << db.error().message;
  const std::vector<std::string> expected = {"7", "text", "1", "null"};

  auto listed = db->prepare("SELECT ?1, ?2, ?3, ?4");
  ASSERT_TRUE(listed);
  listed->bindAll(std::int64_t{7}, std::string("text"), true, std::monostate{});
  EXPECT_EQ(expected, boundValues(*listed));

  auto gathered = db->prepare("SELECT ?1, ?2, ?3, ?4");
  ASSERT_TRUE(gathered);
  const std::vector<Value> values = {std::int64_t{7}, std::string("text"), true, std::monostate{}};
  gathered->bindAll(values);
  EXPECT_EQ(expected, boundValues(*gathered));
}

}  // namespace
}  // namespace store
