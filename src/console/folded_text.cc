#include "console/folded_text.h"

#include <cctype>
#include <string_view>

namespace console {
namespace {

constexpr std::size_t kLongString = 48;
constexpr std::size_t kStringKept = 32;
constexpr std::size_t kNamesShown = 2;
// A record with more members shows its first ones and how many it leaves out.
constexpr std::size_t kMembersShown = 6;

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The record's name: its first string member whose key ends in "name" ("secretname",
// "foldername", "name", ...), case aside.
std::string recordName(const util::Json& record) {
  for (const auto& [key, member] : record.items()) {
    std::string lower = key;
    for (auto& c : lower) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (endsWith(lower, "name") && member.is_string()) {
      return member.get<std::string>();
    }
  }
  return "?";
}

// What the records are called: secrets wherever they are, else the list's own key.
std::string noun(const util::Json& first, std::string_view key, std::size_t count) {
  std::string plural = first.contains("secretname") ? "secrets"
                       : key.empty()                ? "records"
                                                    : std::string(key);
  if (count != 1) {
    return plural;
  }
  if (endsWith(plural, "ies")) {
    return plural.substr(0, plural.size() - 3) + "y";
  }
  return endsWith(plural, "s") ? plural.substr(0, plural.size() - 1) : plural;
}

bool isListOfRecords(const util::Json& value) {
  if (!value.is_array() || value.empty()) {
    return false;
  }
  for (const auto& element : value) {
    if (!element.is_object()) {
      return false;
    }
  }
  return true;
}

std::string fold(const util::Json& value, std::string_view key) {
  if (isListOfRecords(value)) {
    std::string text =
        "[" + std::to_string(value.size()) + " " + noun(value.front(), key, value.size()) + ":";
    std::size_t shown = 0;
    for (const auto& record : value) {
      if (shown == kNamesShown) {
        text += ", …";
        break;
      }
      text += (shown == 0 ? " " : ", ") + recordName(record);
      ++shown;
    }
    return text + "]";
  }
  if (value.is_object()) {
    std::string text = "{";
    std::size_t shown = 0;
    for (const auto& [member_key, member] : value.items()) {
      if (shown == kMembersShown && value.size() > kMembersShown + 1) {
        text += ",… (" + std::to_string(value.size() - shown) + " more)";
        break;
      }
      text += (shown == 0 ? "" : ",") + util::dumpCompact(util::Json(member_key)) + ":" +
              fold(member, member_key);
      ++shown;
    }
    return text + "}";
  }
  if (value.is_array()) {
    std::string text = "[";
    bool first = true;
    for (const auto& element : value) {
      text += (first ? "" : ",") + fold(element, key);
      first = false;
    }
    return text + "]";
  }
  if (value.is_string() && value.get_ref<const std::string&>().size() > kLongString) {
    const auto& text = value.get_ref<const std::string&>();
    // Cut on a character boundary: never inside a UTF-8 sequence.
    std::size_t cut = kStringKept;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    return util::dumpCompact(util::Json(text.substr(0, cut) + "…")) + " (" +
           std::to_string(text.size()) + " bytes)";
  }
  return util::dumpCompact(value);
}

}  // namespace

std::string foldedText(const util::Json& value) {
  return fold(value, "");
}

}  // namespace console
