#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

// Decoded form or query parameters; a name may repeat.
using Params = std::multimap<std::string, std::string, std::less<>>;

// First value of `name` in `params`, if any.
inline std::optional<std::string> paramValue(const Params& params, std::string_view name) {
  auto it = params.find(name);
  if (it == params.end()) {
    return std::nullopt;
  }
  return it->second;
}

// One request as the routes see it, independent of the HTTP library.
struct Request {
  std::string method;
  std::string path;    // percent-decoded, without the query
  std::string target;  // the request target as received (path and query)
  Params query;
  Params form;  // the body's fields when it is application/x-www-form-urlencoded
  std::string authorization;
  std::string accept;  // the Accept header
  std::string body;

  // A parameter from the query, else from the form body.
  std::optional<std::string> param(std::string_view name) const {
    if (auto value = paramValue(query, name)) {
      return value;
    }
    return paramValue(form, name);
  }
};

// A reply body produced piece by piece, for replies too large to build as one string.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  // Appends the next piece to `out`; false once the body is complete (nothing more appended).
  virtual bool next(std::string& out) = 0;
};

struct Reply {
  int status = 200;
  // With a parameter, so the HTTP library never compresses a body (a vault load stays cheap to
  // serve and its size is what a client will see).
  std::string content_type = "application/json;charset=UTF-8";
  std::string body;
  std::shared_ptr<BodyStream> stream;  // when set, replaces `body`
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace devserver
