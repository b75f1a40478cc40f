// Domain matching of a secret's URLs: hosts, domain keys and URL lists from any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/url_host.h"
#include "util/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Up to the first NUL: a domain; the rest: a URL, and a secret's URL list.
  const auto split = input.find('\0');
  const auto domain = input.substr(0, split);
  const auto rest = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const auto host = store::urlHost(rest);
  KEYRONA_CHECK(host.size() <= rest.size());
  store::isIpLiteral(host);
  const auto key = store::domainKey(domain);
  const bool matches = store::hostMatchesDomain(store::domainKey(host), key);
  // A host is always on its own domain.
  const auto own_key = store::domainKey(host);
  if (!own_key.empty()) {
    KEYRONA_CHECK(store::hostMatchesDomain(own_key, own_key));
  }
  (void)matches;

  const auto urls = store::urlsOfUrlList(rest);
  std::size_t visited = 0;
  const bool is_list = store::forEachUrl(rest, [&](std::string_view) { ++visited; });
  KEYRONA_CHECK(is_list == urls.has_value());
  KEYRONA_CHECK(!urls || visited == urls->size());
  store::urlListMatchesDomain(rest, key);
  return 0;
}
