#include "console/console_command.h"

#include <charconv>
#include <map>

namespace console {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Splits off the first word of `text`.
std::string_view nextWord(std::string_view& text) {
  text = trim(text);
  const auto end = text.find_first_of(" \t");
  const auto word = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : trim(text.substr(end));
  return word;
}

ParsedLine failure(std::string message) {
  return {.command = std::nullopt, .error = std::move(message)};
}

}  // namespace

ParsedLine parseConsoleLine(std::string_view line) {
  std::string_view rest = trim(line);
  if (rest.empty() || rest.front() == '#') {
    return {};
  }
  static const std::map<std::string_view, ConsoleCommand::Kind> kKinds = {
      {"page", ConsoleCommand::Kind::page},
      {"popup", ConsoleCommand::Kind::popup},
      {"print", ConsoleCommand::Kind::print},
      {"context-menu", ConsoleCommand::Kind::contextMenu},
      {"popover", ConsoleCommand::Kind::popover},
      {"toolbar", ConsoleCommand::Kind::toolbar},
      {"tab", ConsoleCommand::Kind::tab},
      {"navigate", ConsoleCommand::Kind::navigate},
      {"wait", ConsoleCommand::Kind::wait},
  };
  const auto verb = nextWord(rest);
  const auto kind = kKinds.find(verb);
  if (kind == kKinds.end()) {
    return failure("unknown command \"" + std::string(verb) + "\"");
  }
  ConsoleCommand command{.kind = kind->second, .word = {}, .json = {}, .seconds = {}};
  using Kind = ConsoleCommand::Kind;
  switch (command.kind) {
    case Kind::print: {
      auto json = util::parseJson(rest);
      if (!json) {
        return failure("print needs a JSON value");
      }
      command.json = std::move(*json);
      return {.command = std::move(command), .error = std::nullopt};
    }
    case Kind::navigate:
      return {.command = std::move(command), .error = std::nullopt};
    case Kind::wait: {
      command.word = std::string(nextWord(rest));
      if (command.word.empty()) {
        return failure("wait needs a message name");
      }
      if (!rest.empty()) {
        double seconds = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
        if (ec != std::errc() || end != rest.data() + rest.size() || seconds <= 0) {
          return failure("wait takes a positive number of seconds");
        }
        command.seconds = seconds;
      }
      return {.command = std::move(command), .error = std::nullopt};
    }
    case Kind::popover:
    case Kind::toolbar:
    case Kind::tab: {
      command.word = std::string(nextWord(rest));
      const bool valid =
          (command.kind == Kind::popover && (command.word == "open" || command.word == "close")) ||
          (command.kind == Kind::toolbar &&
           (command.word == "click" || command.word == "validate")) ||
          (command.kind == Kind::tab && command.word == "new");
      if (!valid || !rest.empty()) {
        return failure("unknown form of \"" + std::string(verb) + "\"");
      }
      return {.command = std::move(command), .error = std::nullopt};
    }
    case Kind::page:
    case Kind::popup:
    case Kind::contextMenu: {
      command.word = std::string(nextWord(rest));
      if (command.word.empty()) {
        return failure(std::string(verb) + " needs a name");
      }
      if (!rest.empty()) {
        auto json = util::parseJson(rest);
        if (!json || !json->is_object()) {
          return failure("the payload must be a JSON object");
        }
        command.json = std::move(*json);
      }
      return {.command = std::move(command), .error = std::nullopt};
    }
  }
  return failure("unknown command");
}

}  // namespace console
