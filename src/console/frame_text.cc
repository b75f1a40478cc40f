/*
 * Turns messages from the host into one readable line each for the console. parsePopupScript takes
 * apart the fixed call text that a "popup.evaluate" script carries. describeHostMessage picks a
 * line shape from the message's "type": page dispatches, popup calls and requests each get their
 * own shape, and any other message prints as its type plus its remaining keys. Payloads are
 * printed as compact JSON or, when asked, folded.
 */
#include "console/frame_text.h"

#include "console/folded_text.h"
#include "util/base64.h"

namespace console {
namespace {

// A script must begin with kPrefix and end with kSuffix exactly. kSeparator divides the name from
// the optional base64 argument, as in "...('NAME','BASE64')".
constexpr std::string_view kPrefix = "KvPopup.handleNativeMessage('";
constexpr std::string_view kSuffix = "')";
constexpr std::string_view kSeparator = "','";

// Copies the message, drops the given keys and prints what is left as compact JSON after one
// space. It gives an empty string when nothing remains, so callers can append the result with no
// trailing space.
std::string without(const util::Json& message, std::initializer_list<const char*> keys) {
  util::Json rest = message;
  for (const char* key : keys) {
    rest.erase(key);
  }
  return rest.empty() ? std::string() : " " + util::dumpCompact(rest);
}

}  // namespace

std::optional<PopupCall> parsePopupScript(std::string_view script) {
  if (!script.starts_with(kPrefix) || !script.ends_with(kSuffix)) {
    return std::nullopt;
  }
  std::string_view inner = script.substr(kPrefix.size());
  inner.remove_suffix(kSuffix.size());
  // This is npos when there is no argument; substr(0, npos) then takes the whole inner text as the
  // name.
  const auto separator = inner.find(kSeparator);
  const std::string_view name = inner.substr(0, separator);
  // An empty name is rejected, and so is a name with a quote or a backslash, so the whole script
  // counts as unreadable.
  if (name.empty() || name.find('\'') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  PopupCall call{.name = std::string(name), .json_text = std::nullopt};
  if (separator != std::string_view::npos) {
    // Everything after the first separator is base64. A decoding failure makes the whole script
    // unreadable rather than a call without data.
    const auto decoded = util::base64Decode(inner.substr(separator + kSeparator.size()));
    if (!decoded) {
      return std::nullopt;
    }
    call.json_text = *decoded;
  }
  return call;
}

std::string describeHostMessage(const util::Json& message, Payloads payloads) {
  // Folded output shortens lists and long strings; full output prints the whole payload as compact
  // JSON.
  const auto text = [payloads](const util::Json& payload) {
    return payloads == Payloads::folded ? foldedText(payload) : util::dumpCompact(payload);
  };
  // A missing "type" reads as "?" and falls through to the last branch.
  const std::string type = message.value("type", "?");
  if (type == "page.dispatch") {
    std::string line = message.value("page", "?") + " " + message.value("name", "?");
    if (message.contains("userInfo")) {
      line += " " + text(message["userInfo"]);
    }
    return line;
  }
  if (type == "popup.evaluate") {
    const auto call = parsePopupScript(message.value("script", ""));
    if (!call) {
      return "popup unreadable script " + util::dumpCompact(message.value("script", ""));
    }
    std::string line = "popup " + call->name;
    if (call->json_text) {
      // Only folded output parses the decoded text, and unparsable text is printed raw. An empty
      // decoded text prints as '' so the line still shows that an argument was there.
      const auto data =
          payloads == Payloads::folded ? util::parseJson(*call->json_text) : std::nullopt;
      line += " " + (call->json_text->empty() ? std::string("''")
                     : data                   ? foldedText(*data)
                                              : *call->json_text);
    }
    return line;
  }
  if (type == "request") {
    // The id is printed as JSON, so a string id keeps its quotes: {"id":"7"} gives request #"7".
    return "request #" + util::dumpCompact(message.value("id", util::Json())) + " " +
           message.value("op", "?") + without(message, {"type", "id", "op"});
  }
  return type + without(message, {"type"});
}

}  // namespace console
