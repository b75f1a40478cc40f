#pragma once

#include <string>

#include "util/json.h"

namespace console {

// Compact JSON text of `value` for a person reading along: a list of records becomes one line
// such as [44 secrets: Adobe Creative Cloud, Alarm system code, …] and a long string is cut
// ("iVBORw0KGgoAAAANSUhEUgAAACAAAAAg…" (1204 bytes)), and a record of many members shows its
// first six and how many more it has. Everything else is as
// util::dumpCompact writes it. Not JSON any more: for reading only.
std::string foldedText(const util::Json& value);

}  // namespace console
