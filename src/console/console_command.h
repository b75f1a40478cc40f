#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace console {

// One line of a console script:
//   page NAME [JSON]          a content script of the current page sends NAME
//   popup NAME [JSON]         the popup page posts command NAME (with JSON as its data)
//   print JSON                the popup page posts JSON to its "print" handler
//   context-menu CMD [JSON]   the context-menu item CMD was chosen in the current page
//   popover open|close        the popup appeared / disappeared
//   toolbar click|validate    the toolbar item was clicked / is validated
//   tab new                   a new tab with one page opens and becomes current
//   navigate                  the current tab loads a new document (a new page)
//   wait NAME [SECONDS]       waits until the host sends NAME to a page or the popup, or a
//                             message of type NAME ("popover.dismiss")
// Blank lines and lines starting with '#' are skipped.
struct ConsoleCommand {
  enum class Kind { page, popup, print, contextMenu, popover, toolbar, tab, navigate, wait };
  Kind kind;
  std::string word;                // message name, command, or sub-command
  std::optional<util::Json> json;  // the JSON argument, when given
  std::optional<double> seconds;   // for wait
};

struct ParsedLine {
  std::optional<ConsoleCommand> command;  // nothing for blank and comment lines
  std::optional<std::string> error;
};

ParsedLine parseConsoleLine(std::string_view line);

}  // namespace console
