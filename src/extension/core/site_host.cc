#include "extension/core/site_host.h"

#include "net/url.h"

namespace extension {
namespace {

constexpr std::string_view kWWW = "www.";

}  // namespace

std::string siteOfHost(std::string_view host) {
  std::string site;
  site.reserve(host.size());
  for (const char c : host) {
    // Lowers ASCII letters only; any other byte passes through unchanged.
    site.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (site.starts_with(kWWW)) {
    site.erase(0, kWWW.size());
  }
  return site;
}

std::optional<std::string> hostWithoutWWW(std::string_view url) {
  const auto parts = net::parseUrl(url);
  if (!parts) {
    return std::nullopt;
  }
  auto site = siteOfHost(parts->host);
  if (site.empty()) {
    return std::nullopt;
  }
  return site;
}

bool onSameSite(std::string_view url, std::string_view other_url) {
  const auto site = hostWithoutWWW(url);
  // A URL without a site never matches, not even an identical URL.
  return site && site == hostWithoutWWW(other_url);
}

}  // namespace extension
