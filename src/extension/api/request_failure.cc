#include "extension/api/request_failure.h"

#include "util/json.h"

namespace extension {

std::string requestName(std::string_view method, std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    const auto path = url.find('/', scheme + 3);
    url = path == std::string_view::npos ? std::string_view("/") : url.substr(path);
  }
  std::string name = std::string(method) + " ";
  const auto query = url.find('?');
  name += url.substr(0, query);
  if (query == std::string_view::npos) {
    return name;
  }
  std::string_view rest = url.substr(query + 1);
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const std::string_view field = rest.substr(0, end);
    if (field.starts_with("OPERATION_NAME=")) {
      name += "?";
      name += field;
      break;
    }
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return name;
}

std::string failedReplyLine(std::string_view request, std::string_view body) {
  std::string line = std::string(request) + " failed: ";
  const auto root = util::parseJson(body);
  if (!root) {
    return line + "the reply is not JSON";
  }
  const auto operation = root->is_object() ? root->find("operation") : root->end();
  if (operation == root->end() || !operation->is_object()) {
    return line + "the reply is not the server's envelope";
  }
  const auto result = operation->find("result");
  if (result == operation->end() || !result->is_object()) {
    return line + "the reply is not the server's envelope";
  }
  return line + util::dumpCompact(*result);
}

void logFailedReply(platform::Log& log, std::string_view request,
                    const std::optional<std::string>& body) {
  if (body) {
    log.line(failedReplyLine(request, *body));
  }
}

}  // namespace extension
