#include "hostapp/app_message.h"

#include "util/json.h"

namespace hostapp {

std::optional<AppMessage> parseAppMessage(std::string_view body_json) {
  const auto body = util::parseJson(body_json);
  if (!body || !body->is_object()) {
    return std::nullopt;
  }
  const auto message = body->find("message");
  if (message == body->end() || !message->is_string()) {
    return std::nullopt;
  }
  AppMessage parsed;
  const auto& name = message->get_ref<const std::string&>();
  if (name == kSignoutMessage) {
    parsed.kind = AppMessage::Kind::signout;
  } else if (name == kSafariPreferencesMessage) {
    parsed.kind = AppMessage::Kind::safariPreferences;
  } else {
    return std::nullopt;
  }
  if (const auto browser = body->find("browser"); browser != body->end() && browser->is_string()) {
    parsed.browser = browser->get<std::string>();
  }
  return parsed;
}

}  // namespace hostapp
