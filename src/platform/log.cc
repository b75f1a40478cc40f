#include "platform/log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace platform {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool isUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the longest prefix of `text` of at most `max_bytes` that ends between two
// characters.
std::size_t characterBoundary(std::string_view text, std::size_t max_bytes) {
  if (max_bytes >= text.size()) {
    return text.size();
  }
  std::size_t end = max_bytes;
  while (end > 0 && isUtf8Continuation(text[end])) {
    --end;
  }
  return end;
}

}  // namespace

std::string printableLogLine(std::string_view text) {
  const std::string suffix = "... (" + std::to_string(text.size()) + " bytes)";
  const std::size_t budget = kMaxLogLineBytes - suffix.size();
  std::string out;
  out.reserve(std::min(text.size(), kMaxLogLineBytes));
  // The longest prefix of `out` within the budget that ends between two characters.
  std::size_t cut_at = 0;
  // Blank lines before a line forge nothing: the programs' own lines may start with them.
  const std::size_t leading_breaks = std::min(text.find_first_not_of('\n'), text.size());
  out.append(std::min(leading_breaks, budget), '\n');
  for (std::size_t i = out.size(); i < text.size(); ++i) {
    if (out.size() <= budget && !isUtf8Continuation(text[i])) {
      cut_at = out.size();
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, which some terminals take as controls.
      const auto low = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += kHex[low >> 4];
      out += kHex[low & 15];
    } else {
      out += static_cast<char>(byte);
    }
    if (out.size() > kMaxLogLineBytes) {
      // The rest of a line that is cut anyway need not be escaped.
      out.resize(cut_at);
      return out + suffix;
    }
  }
  return out;
}

std::string clippedForLog(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) {
    return std::string(text);
  }
  return std::string(text.substr(0, characterBoundary(text, max_bytes))) + "...";
}

void StderrLog::line(std::string_view text) {
  std::string buffer = printableLogLine(text);
  buffer.push_back('\n');
  const char* data = buffer.data();
  std::size_t left = buffer.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;  // nowhere left to report it
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace platform
