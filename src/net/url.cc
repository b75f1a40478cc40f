#include "net/url.h"

#include <curl/curl.h>

#include <memory>

namespace net {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) {
    return std::nullopt;
  }
  std::string value(text);
  curl_free(text);
  return value;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string escapeUnreservedOnly(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

}  // namespace

std::optional<UrlParts> parseUrl(std::string_view url) {
  UrlHandle handle(curl_url());
  if (!handle) {
    return std::nullopt;
  }
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = urlPart(handle.get(), CURLUPART_SCHEME);
  auto host = urlPart(handle.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) {
    return std::nullopt;
  }
  UrlParts parts;
  parts.scheme = std::move(*scheme);
  parts.host = std::move(*host);
  if (auto port = urlPart(handle.get(), CURLUPART_PORT)) {
    parts.port = std::stoi(*port);
  }
  parts.path = urlPart(handle.get(), CURLUPART_PATH).value_or("/");
  parts.query = urlPart(handle.get(), CURLUPART_QUERY);
  return parts;
}

bool isAbsoluteUrlOfAnyScheme(std::string_view url) {
  UrlHandle handle(curl_url());
  if (!handle) {
    return false;
  }
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return false;
  }
  const auto host = urlPart(handle.get(), CURLUPART_HOST);
  return host && !host->empty();
}

bool isLoopbackHost(std::string_view host) {
  return host == "127.0.0.1" || host == "::1" || host == "[::1]" || host == "localhost";
}

std::string escapePathSegment(std::string_view text) {
  return escapeUnreservedOnly(text);
}

std::string escapeQueryValue(std::string_view text) {
  return escapeUnreservedOnly(text);
}

std::optional<std::string> percentDecode(std::string_view text, PlusIsSpace plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) {
        return std::nullopt;
      }
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) {
        return std::nullopt;
      }
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c == '+' && plus_is_space == PlusIsSpace::yes) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string appendQuery(std::string url, std::string_view encoded_query) {
  if (encoded_query.empty()) {
    return url;
  }
  url.push_back(url.find('?') == std::string::npos ? '?' : '&');
  url.append(encoded_query);
  return url;
}

}  // namespace net
