#pragma once

#include <string>
#include <string_view>

#include "devserver/exchange.h"
#include "util/json.h"

namespace devserver {

// The three shapes of a successful reply. Every reply is
// {"operation": {"name", "result": {"status", "message"}, "details" | "Details"}}.
enum class EnvelopeForm {
  lower,        // "details" (an object) with status "success"
  capitalised,  // "Details" (an object) with status "Success"
  list,         // "Details" (a list) with status "Success"
};

util::Json successEnvelope(std::string_view operation, EnvelopeForm form, util::Json details);

// A failure carries "operation" -> "result" only, so that no form matches it.
util::Json failureEnvelope(std::string_view operation, EnvelopeForm form, std::string_view message);

// The text of a success envelope up to its details value, for replies whose details are
// written piece by piece; the envelope is closed by kEnvelopeTail.
std::string successEnvelopeHead(std::string_view operation, EnvelopeForm form);
inline constexpr std::string_view kEnvelopeTail = "}}";

Reply jsonReply(int status, const util::Json& body);

}  // namespace devserver
