#include "console/console_command.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(ConsoleCommandTest, parsesScriptLines) {
  struct Case {
    std::string_view line;
    std::string expected;  // "kind word json seconds", "skip", or "error"
  };
  const Case cases[] = {
      {"page changeFrameSize {\"h\": 1}", "page changeFrameSize {\"h\":1} -"},
      {"  page getAllSettings  ", "page getAllSettings - -"},
      {"popup getSecrets {}", "popup getSecrets {} -"},
      {"print [1, \"x\"]", "print  [1,\"x\"] -"},
      {"wait populateSettings 2.5", "wait populateSettings - 2.5"},
      {"wait populateSettings", "wait populateSettings - -"},
      {"popover open", "popover open - -"},
      {"tab new", "tab new - -"},
      {"# a comment", "skip"},
      {"", "skip"},
      {"page", "error"},
      {"page x [1]", "error"},
      {"page x {broken", "error"},
      {"wait x -1", "error"},
      {"popover sideways", "error"},
      {"teleport", "error"},
  };
  const char* kinds[] = {"page",    "popup", "print",    "context-menu", "popover",
                         "toolbar", "tab",   "navigate", "wait"};
  for (const auto& c : cases) {
    const auto parsed = parseConsoleLine(c.line);
    std::string actual;
    if (parsed.error) {
      actual = "error";
    } else if (!parsed.command) {
      actual = "skip";
    } else {
      const auto& command = *parsed.command;
      std::ostringstream seconds;
      if (command.seconds) {
        seconds << *command.seconds;
      }
      actual = std::string(kinds[static_cast<int>(command.kind)]) + " " + command.word + " " +
               (command.json ? util::dumpCompact(*command.json) : "-") + " " +
               (command.seconds ? seconds.str() : "-");
    }
    EXPECT_EQ(actual, c.expected) << c.line;
  }
}

}  // namespace
}  // namespace console
