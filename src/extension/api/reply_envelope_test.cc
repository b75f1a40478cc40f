#include "extension/api/reply_envelope.h"

#include <gtest/gtest.h>

namespace extension {
namespace {

TEST(ReplyEnvelopeTest, recognisesTheFourFormsInOrderAndNothingElse) {
  const util::Json none = nullptr;  // marks "no details" in the table
  const struct {
    std::optional<std::string> body;
    bool reported;
    util::Json details;
    bool success;
  } cases[] = {
      // Form 0: "details", success only with "success".
      {R"({"operation":{"result":{"status":"success"},"details":{"a":1}}})",
       true,
       {{"a", 1}},
       true},
      {R"({"operation":{"result":{"status":"Success"},"details":{"a":1}}})",
       true,
       {{"a", 1}},
       false},
      {R"({"operation":{"result":{"status":"failed"},"details":{}}})", true, util::Json::object(),
       false},
      // Form 1: "Details", success only with "Success".
      {R"({"operation":{"result":{"status":"Success"},"Details":{"b":2}}})",
       true,
       {{"b", 2}},
       true},
      {R"({"operation":{"result":{"status":"success"},"Details":{"b":2}}})",
       true,
       {{"b", 2}},
       false},
      // Form 2: a list of dictionaries arrives as {"data": list}.
      {R"({"operation":{"result":{"status":"Success"},"Details":[{"c":3},{"c":4}]}})",
       true,
       {{"data", {{{"c", 3}}, {{"c", 4}}}}},
       true},
      {R"({"operation":{"result":{"status":"Success"},"Details":[]}})",
       true,
       {{"data", util::Json::array()}},
       true},
      // "details" is tried first when both are there.
      {R"({"operation":{"result":{"status":"success"},"Details":{"x":0},"details":{"y":1}}})",
       true,
       {{"y", 1}},
       true},
      // Form 3: a result dictionary without details this parse knows.
      {R"({"operation":{"result":{"status":"failed","message":"no"}}})", true, none, false},
      {R"({"operation":{"result":{"status":"Success"},"Details":[1,2]}})", true, none, false},
      {R"({"operation":{"result":{"status":"success"},"details":[{"a":1}]}})", true, none, false},
      {R"({"operation":{"result":{"status":true},"details":{"a":1}}})", true, none, false},
      {R"({"operation":{"result":{}}})", true, none, false},
      // Nothing reported.
      {std::nullopt, false, none, false},
      {"", false, none, false},
      {"<html>", false, none, false},
      {"[]", false, none, false},
      {R"({"operation":{}})", false, none, false},
      {R"({"operation":{"result":"success"}})", false, none, false},
      {R"({"operation":[{"result":{}}]})", false, none, false},
      // Nested past the limit anywhere: copying the details once took the whole stack.
      {R"({"operation":{"result":{"status":"success"},"details":{"a":)" +
           std::string(100'000, '[') + std::string(100'000, ']') + "}}}",
       false, none, false},
  };
  for (const auto& c : cases) {
    const std::string label = c.body.value_or("(no body)").substr(0, 200);
    const auto envelope = parseEnvelope(c.body);
    ASSERT_EQ(envelope.has_value(), c.reported) << label;
    if (!envelope) {
      continue;
    }
    EXPECT_EQ(envelope->success, c.success) << label;
    if (c.details.is_null()) {
      EXPECT_FALSE(envelope->details.has_value()) << label;
    } else {
      EXPECT_EQ(envelope->details, c.details) << label;
    }
  }
}

}  // namespace
}  // namespace extension
