#include "hostapp/app_window.h"

namespace hostapp {

std::optional<std::string> ourPageAt(std::string_view uri) {
  if (!uri.starts_with(kPageBaseUri)) {
    return std::nullopt;
  }
  std::string_view name = uri.substr(kPageBaseUri.size());
  name = name.substr(0, name.find_first_of("?#"));
  if (name.empty() || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(name);
}

}  // namespace hostapp
