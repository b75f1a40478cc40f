#include "net/http_client.h"

#include <algorithm>
#include <cctype>

namespace net {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equalsIgnoringCase(h.name, name)) {
      return h.value;
    }
  }
  return std::nullopt;
}

}  // namespace net
