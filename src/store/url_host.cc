#include "store/url_host.h"

#include <algorithm>
#include <cstdint>

#include "store/case_fold.h"
#include "util/json.h"

namespace store {

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Length of a leading "scheme://", or 0.
std::size_t schemeLength(std::string_view url) {
  if (url.empty() || !isAsciiLetter(url[0])) {
    return 0;
  }
  std::size_t i = 1;
  while (i < url.size() && (isAsciiLetter(url[i]) || isAsciiDigit(url[i]) || url[i] == '+' ||
                            url[i] == '-' || url[i] == '.')) {
    ++i;
  }
  return url.substr(i).starts_with("://") ? i + 3 : 0;
}

void appendUtf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::optional<std::uint32_t> hexQuad(std::string_view text) {
  if (text.size() < 4) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = text[i];
    value <<= 4;
    if (isAsciiDigit(c)) {
      value |= static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// Reads the JSON string that starts at `text[pos]` (the opening quote) and moves `pos` past
// its closing quote. Nothing on anything this reader does not know; the caller then asks the
// full JSON parser.
std::optional<std::string> readJsonString(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') {
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      return std::nullopt;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) {
      return std::nullopt;
    }
    switch (text[i]) {
      case '"':
      case '\\':
      case '/':
        out += text[i];
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto unit = hexQuad(text.substr(i + 1));
        if (!unit) {
          return std::nullopt;
        }
        i += 4;
        std::uint32_t code_point = *unit;
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
          if (!text.substr(i + 1).starts_with("\\u")) {
            return std::nullopt;
          }
          auto low = hexQuad(text.substr(i + 3));
          if (!low || *low < 0xDC00 || *low > 0xDFFF) {
            return std::nullopt;
          }
          i += 6;
          code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
        } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
          return std::nullopt;
        }
        appendUtf8(out, code_point);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// The compact form every stored list has, {"urls":["a","b"]}, read without building a JSON
// document; nothing for any other form.
std::optional<std::vector<std::string>> readCompactUrlList(std::string_view text) {
  constexpr std::string_view kHead = R"({"urls":[)";
  constexpr std::string_view kTail = "]}";
  if (!text.starts_with(kHead) || !text.ends_with(kTail)) {
    return std::nullopt;
  }
  const std::size_t end = text.size() - kTail.size();
  std::vector<std::string> urls;
  std::size_t pos = kHead.size();
  if (pos == end) {
    return urls;
  }
  for (;;) {
    auto url = readJsonString(text, pos);
    if (!url) {
      return std::nullopt;
    }
    urls.push_back(std::move(*url));
    if (pos == end) {
      return urls;
    }
    if (pos > end || text[pos] != ',') {
      return std::nullopt;
    }
    ++pos;
  }
}

}  // namespace

std::string_view urlHost(std::string_view url) {
  url = trimmed(url);
  if (const std::size_t scheme = schemeLength(url); scheme > 0) {
    url.remove_prefix(scheme);
  } else if (url.starts_with("//")) {
    url.remove_prefix(2);
  }
  std::string_view authority = url.substr(0, url.find_first_of("/?#\\"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    host = close == std::string_view::npos ? authority : authority.substr(0, close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host.ends_with('.')) {
    host.remove_suffix(1);
  }
  return host;
}

std::string domainKey(std::string_view domain) {
  std::string key = foldCase(domain);
  if (key.ends_with('.')) {
    key.pop_back();
  }
  return key;
}

bool hostMatchesDomain(std::string_view host, std::string_view domain_key) {
  if (domain_key.empty() || !host.ends_with(domain_key)) {
    return false;
  }
  if (host.size() == domain_key.size()) {
    return true;
  }
  return host[host.size() - domain_key.size() - 1] == '.' && !isIpLiteral(host);
}

std::optional<std::vector<std::string>> urlsOfUrlList(std::string_view secret_urls) {
  if (auto urls = readCompactUrlList(secret_urls)) {
    return urls;
  }
  const auto json = util::parseJson(secret_urls);
  if (!json || !json->is_object()) {
    return std::nullopt;
  }
  const auto list = json->find("urls");
  if (list == json->end() || !list->is_array()) {
    return std::nullopt;
  }
  std::vector<std::string> urls;
  for (const auto& entry : *list) {
    if (entry.is_string()) {
      urls.push_back(entry.get<std::string>());
    }
  }
  return urls;
}

bool forEachUrl(std::string_view secret_urls, const std::function<void(std::string_view)>& url) {
  // The stored form, {"urls":["a","b"]}, without escapes or control characters: each URL is a
  // slice of the text. The first walk checks the form, the second hands the slices over.
  constexpr std::string_view kHead = R"({"urls":[)";
  constexpr std::string_view kTail = "]}";
  const auto walk = [&](bool emit) {
    std::string_view rest =
        secret_urls.substr(kHead.size(), secret_urls.size() - kHead.size() - kTail.size());
    while (!rest.empty()) {
      if (rest.size() < 2 || rest[0] != '"') {
        return false;
      }
      const std::size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) {
        return false;
      }
      const std::string_view slice = rest.substr(1, close - 1);
      if (!emit && std::any_of(slice.begin(), slice.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return false;
      }
      if (emit) {
        url(slice);
      }
      rest.remove_prefix(close + 1);
      if (!rest.empty()) {
        if (rest.size() < 2 || rest[0] != ',') {
          return false;
        }
        rest.remove_prefix(1);
      }
    }
    return true;
  };
  if (secret_urls.starts_with(kHead) && secret_urls.ends_with(kTail) &&
      secret_urls.size() >= kHead.size() + kTail.size() &&
      secret_urls.find('\\') == std::string_view::npos && walk(false)) {
    walk(true);
    return true;
  }
  const auto urls = urlsOfUrlList(secret_urls);
  if (!urls) {
    return false;
  }
  for (const std::string& text : *urls) {
    url(text);
  }
  return true;
}

bool urlListMatchesDomain(std::string_view secret_urls, std::string_view domain_key) {
  if (domain_key.empty()) {
    return false;
  }
  bool matches = false;
  forEachUrl(secret_urls, [&](std::string_view url) {
    matches = matches || hostMatchesDomain(foldCase(urlHost(url)), domain_key);
  });
  return matches;
}

bool isIpLiteral(std::string_view host) {
  if (host.starts_with('[')) {
    return true;
  }
  for (const char c : host) {
    if (!isAsciiDigit(c) && c != '.') {
      return false;
    }
  }
  return !host.empty();
}

}  // namespace store
