#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace extension {

// A setting's text read as a period of `unit` (minutes for "INACTIVE_TIMEOUT", seconds for
// "clear_clipboard"): the whole text a decimal number as the C library reads it in the "C"
// locale ("0.5", "15", "1e1"; no unit, no hexadecimal). Only a finite value above zero, at most
// a year, is a period; anything else, or no text, is nothing.
std::optional<std::chrono::milliseconds> readTimerPeriod(const std::optional<std::string>& text,
                                                         std::chrono::duration<double> unit);

}  // namespace extension
