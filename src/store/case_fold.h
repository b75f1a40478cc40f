#pragma once

#include <string>
#include <string_view>

namespace store {

// Folds `text` (UTF-8) for case-insensitive matching: full Unicode case folding between
// canonical decomposition and composition, so "Ärzte" and "ärzte", "É" and "É" (decomposed),
// and "straße" and "STRASSE" fold to the same text. Byte order of folded text is code-point
// order. Invalid UTF-8 becomes U+FFFD. Never throws.
std::string foldCase(std::string_view text);

// Appends foldCase(`text`) to `out`, without a copy in between for ASCII text.
void appendFoldedCase(std::string& out, std::string_view text);

}  // namespace store
