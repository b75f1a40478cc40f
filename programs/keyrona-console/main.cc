// keyrona-console: plays the browser for keyrona-extension. Reads commands (see
// src/console/console_command.h) from a script file or stdin, sends them over the bridge and
// prints every message that comes back as one line. The host's own log goes to stderr.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "console/bridge_client.h"
#include "console/console_command.h"
#include "console/frame_text.h"
#include "keyrona_version.h"

namespace {

constexpr double kDefaultWaitSeconds = 10;

void usage() {
  std::cerr << "usage: keyrona-console [--host PATH] [--script FILE] [--full] [-- HOST-ARGS...]\n"
               "Reads commands from FILE or stdin; see docs/browser-bridge.md.\n";
}

std::string siblingHost() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return "keyrona-extension";
  }
  return (self.parent_path() / "keyrona-extension").string();
}

// Whether `message` delivers `name` to a page or the popup, or is itself of type `name`
// ("popover.dismiss").
bool delivers(const util::Json& message, const std::string& name) {
  const std::string type = message.value("type", "");
  if (type == name) {
    return true;
  }
  if (type == "page.dispatch") {
    return message.value("name", "") == name;
  }
  if (type == "popup.evaluate") {
    const auto call = console::parsePopupScript(message.value("script", ""));
    return call && call->name == name;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "keyrona-console " << kKeyronaVersion << std::endl;
    return 0;
  }
  std::string host = siblingHost();
  std::string script_path;
  std::vector<std::string> host_args;
  // Lists and long strings are folded for reading unless --full asks for the whole frames.
  auto payloads = console::Payloads::folded;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--host" && i + 1 < argc) {
      host = argv[++i];
    } else if (arg == "--script" && i + 1 < argc) {
      script_path = argv[++i];
    } else if (arg == "--full") {
      payloads = console::Payloads::full;
    } else if (arg == "--") {
      host_args.assign(argv + i + 1, argv + argc);
      break;
    } else {
      usage();
      return 2;
    }
  }

  std::ifstream script_file;
  if (!script_path.empty()) {
    script_file.open(script_path);
    if (!script_file) {
      std::cerr << "keyrona-console: cannot read " << script_path << "\n";
      return 2;
    }
  }
  std::istream& input = script_path.empty() ? std::cin : script_file;

  std::mutex print_mutex;
  auto print = [&print_mutex](const std::string& line) {
    std::lock_guard lock(print_mutex);
    std::cout << line << std::endl;
  };

  console::BridgeClient::Options options;
  options.host = {
      .program = host, .arguments = host_args, .environment = {}, .capture_stderr = false};
  options.on_message = [&print, payloads](const util::Json& message) {
    print("<- " + console::describeHostMessage(message, payloads));
  };
  std::string error;
  auto client = console::BridgeClient::start(std::move(options), error);
  if (!client) {
    std::cerr << "keyrona-console: " << error << "\n";
    return 1;
  }

  bool ok = true;
  std::string line;
  int line_number = 0;
  while (std::getline(input, line)) {
    ++line_number;
    const auto parsed = console::parseConsoleLine(line);
    if (parsed.error) {
      std::cerr << "keyrona-console: line " << line_number << ": " << *parsed.error << "\n";
      ok = false;
      continue;
    }
    if (!parsed.command) {
      continue;
    }
    const auto& command = *parsed.command;
    using Kind = console::ConsoleCommand::Kind;
    const std::string payload = command.json ? " " + util::dumpCompact(*command.json) : "";
    switch (command.kind) {
      case Kind::page:
        print("-> " + client->currentPage() + " " + command.word + payload);
        client->sendPageMessage(command.word, command.json);
        break;
      case Kind::popup:
        print("-> popup " + command.word + payload);
        client->sendPopupCommand(command.word, command.json);
        break;
      case Kind::print:
        print("-> popup print" + payload);
        client->sendPopupPrint(*command.json);
        break;
      case Kind::contextMenu: {
        print("-> " + client->currentPage() + " context menu " + command.word + payload);
        util::Json frame = {{"type", "contextMenu.command"},
                            {"page", client->currentPage()},
                            {"tab", client->currentTab()},
                            {"command", command.word}};
        if (command.json) {
          frame["userInfo"] = *command.json;
        }
        client->sendFrame(frame);
        break;
      }
      case Kind::popover:
        print("-> popover " + command.word);
        client->sendFrame({{"type", command.word == "open" ? "popover.opened" : "popover.closed"}});
        break;
      case Kind::toolbar:
        print("-> toolbar " + command.word);
        if (command.word == "click") {
          client->sendFrame({{"type", "toolbar.clicked"}, {"window", "window-1"}});
        } else {
          client->sendFrame(
              {{"type", "toolbar.validate"}, {"id", line_number}, {"window", "window-1"}});
        }
        break;
      case Kind::tab:
        print("-- new tab, page " + client->openTab());
        break;
      case Kind::navigate:
        print("-- navigated, page " + client->navigate());
        break;
      case Kind::wait: {
        const auto seconds = command.seconds.value_or(kDefaultWaitSeconds);
        const auto timeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        const auto& name = command.word;
        if (!client->waitFor([&name](const util::Json& m) { return delivers(m, name); }, timeout)) {
          std::cerr << "keyrona-console: line " << line_number << ": no \"" << name << "\" within "
                    << seconds << " s\n";
          ok = false;
        }
        break;
      }
    }
  }
  // Let answers to requests already under way arrive before the host sees end of input.
  client->waitForQuiet(std::chrono::milliseconds(300), std::chrono::seconds(5));
  const int status = client->closeAndWait();
  print("-- host exited with status " + std::to_string(status));
  return ok && status == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
