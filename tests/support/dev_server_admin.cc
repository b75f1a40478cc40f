/*
 * Makes the devserver's admin endpoints callable as blocking functions. call builds a request on
 * the base URL, sends it through the shared HTTP client and runs the main loop until the
 * completion has stored the reply. It aborts through KEYRONA_CHECK on a timeout, an incomplete
 * reply or any status but 200. requests parses the server's request log and requestsTo filters it
 * by endpoint; the other methods fire one admin call and ignore the reply's body.
 */
#include "support/dev_server_admin.h"

#include "util/check.h"

namespace testing_support {

net::HttpResponse DevServerAdmin::call(const std::string& method, const std::string& path,
                                       std::optional<std::string> body) {
  net::HttpRequest request;
  request.method = method;
  request.url = base_url_ + path;
  if (body) {
    // The JSON content type is only sent with a body; bodyless calls carry no headers.
    request.headers = {{"Content-Type", "application/json"}};
  }
  request.body = std::move(body);
  std::optional<net::HttpResponse> response;
  // The completion writes into this local, so call must not return before it has run; runUntil
  // waits up to ten seconds for that.
  http_.send(std::move(request), [&](net::HttpResponse r) { response = std::move(r); });
  KEYRONA_CHECK(loop_.runUntil([&] { return response.has_value(); }, std::chrono::seconds(10)));
  KEYRONA_CHECK(response->completed && response->status == 200);
  return *response;
}

std::vector<util::Json> DevServerAdmin::requests() {
  const auto list = util::parseJson(call("GET", "/admin/requests", std::nullopt).body);
  KEYRONA_CHECK(list && list->is_array());
  // Leave out this very request.
  std::vector<util::Json> entries;
  for (const auto& entry : *list) {
    // Entries of the "admin" endpoint are dropped, this GET among them, so tests see only the
    // extension's traffic.
    if (entry.value("endpoint", "") != "admin") {
      entries.push_back(entry);
    }
  }
  return entries;
}

std::vector<util::Json> DevServerAdmin::requestsTo(const std::string& endpoint) {
  std::vector<util::Json> matching;
  for (auto& entry : requests()) {
    if (entry.value("endpoint", "") == endpoint) {
      // requests() returns a fresh vector, so its entries can be moved out.
      matching.push_back(std::move(entry));
    }
  }
  return matching;
}

void DevServerAdmin::clearRequests() {
  call("DELETE", "/admin/requests", std::nullopt);
}

void DevServerAdmin::addFault(const std::string& rule) {
  call("POST", "/admin/faults", util::dumpCompact(util::Json{{"fault", rule}}));
}

void DevServerAdmin::clearFaults() {
  call("DELETE", "/admin/faults", std::nullopt);
}

void DevServerAdmin::expireTokens() {
  call("POST", "/admin/expire-tokens", std::nullopt);
}

}  // namespace testing_support
