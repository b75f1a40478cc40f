#include "net/form_encoding.h"

#include "net/url.h"

namespace net {

std::string formEncode(const std::vector<FormField>& fields) {
  std::string out;
  for (const auto& field : fields) {
    if (!out.empty()) {
      out.push_back('&');
    }
    out += escapeQueryValue(field.name);
    out.push_back('=');
    out += escapeQueryValue(field.value);
  }
  return out;
}

std::optional<std::vector<FormField>> formDecode(std::string_view text) {
  std::vector<FormField> fields;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) {
      continue;
    }
    const auto equals = pair.find('=');
    auto name = percentDecode(pair.substr(0, equals), PlusIsSpace::yes);
    auto value = equals == std::string_view::npos
                     ? std::optional<std::string>("")
                     : percentDecode(pair.substr(equals + 1), PlusIsSpace::yes);
    if (!name || !value) {
      return std::nullopt;
    }
    fields.push_back({std::move(*name), std::move(*value)});
  }
  return fields;
}

}  // namespace net
