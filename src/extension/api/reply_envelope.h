#pragma once

#include <optional>
#include <string>

#include "util/json.h"

namespace extension {

// The server's reply envelope as every reply handler sees it: {"operation": {"result":
// {"status": ...}, "details" or "Details": ...}}.
struct ReplyEnvelope {
  // The details dictionary; a list of details arrives as {"data": list}. Absent when the reply
  // has a result but no details this parse recognises: the handler's failure path, without
  // details.
  std::optional<util::Json> details;
  bool success = false;
  // The "operation" → "result" dictionary (its "status", often a "message"), whatever the form.
  util::Json result = util::Json::object();
};

// Parses a reply body in the envelope's four forms, tried in this order:
//   0. "details" (a dictionary) with a string status: success exactly when it is "success";
//   1. "Details" (a dictionary) with a string status: success exactly when it is "Success";
//   2. "Details" (a list of dictionaries) with a string status: as 1, details {"data": list};
//   3. any other reply whose "operation" → "result" is a dictionary: failure, no details.
// Nothing at all (the handler stops without reporting) for no body, a body that is not JSON,
// or JSON without "operation" → "result" as a dictionary.
std::optional<ReplyEnvelope> parseEnvelope(const std::optional<std::string>& body);

}  // namespace extension
