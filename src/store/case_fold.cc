#include "store/case_fold.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>

namespace store {

namespace {

bool isAscii(std::string_view text) {
  for (const char c : text) {
    if ((static_cast<std::uint8_t>(c) & 0x80U) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string foldCase(std::string_view text) {
  // Most names and URLs are ASCII: folding A-Z is exact for them and saves the round trip through
  // UTF-16. Text beyond ICU's 32-bit lengths (never stored in practice) gets the same treatment.
  if (isAscii(text) || text.size() > static_cast<std::size_t>(INT32_MAX)) {
    std::string folded(text);
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
    return folded;
  }

  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  if (U_FAILURE(status)) {
    source.foldCase();
    std::string fallback;
    return source.toUTF8String(fallback);
  }
  icu::UnicodeString decomposed = nfd->normalize(source, status);
  decomposed.foldCase();
  icu::UnicodeString composed = nfc->normalize(decomposed, status);
  std::string folded;
  if (U_FAILURE(status)) {
    return decomposed.toUTF8String(folded);
  }
  return composed.toUTF8String(folded);
}

void appendFoldedCase(std::string& out, std::string_view text) {
  if (!isAscii(text)) {
    out += foldCase(text);
    return;
  }
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') {
      out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
  }
}

}  // namespace store
