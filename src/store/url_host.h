#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Domain matching: which secrets belong to the site a page is on. A secret belongs to a domain
// when one of its URLs has a host equal to the domain or below it ("mail.example.com" is below
// "example.com"; "notexample.com" is not), ignoring case. Substrings of the URL text never
// count, so a domain is not offered the secrets of a longer name that ends with it.

// The host of `url`, or empty when there is none. A URL without a scheme is read as if it had
// one ("example.com/login" → "example.com"). User info, port, path, query and fragment are
// dropped, as is one trailing dot; IPv6 literals keep their brackets. Case is kept.
std::string_view urlHost(std::string_view url);

// True when `host` (as urlHost gives it) is an IP address rather than a name: a bracketed IPv6
// literal, or digits and dots only.
bool isIpLiteral(std::string_view host);

// `domain` as hosts are compared with it: case-folded, without one trailing dot. Empty when the
// domain names no host (the empty text, "."): such a domain matches no secret.
std::string domainKey(std::string_view domain);

// True when folded `host` is `domain_key` (from domainKey) or a subdomain of it. IP-address
// hosts match only themselves: "1.1" is no domain of "10.1.1.1".
bool hostMatchesDomain(std::string_view host, std::string_view domain_key);

// The URLs held by a secret's `secret_urls` text, {"urls": [...]}. Nothing when the text is not
// of that form; entries that are not strings are skipped.
std::optional<std::vector<std::string>> urlsOfUrlList(std::string_view secret_urls);

// Calls `url` for each URL held by `secret_urls`, as urlsOfUrlList reads them, without copying
// them where the text allows. False when the text is not a URL list.
bool forEachUrl(std::string_view secret_urls, const std::function<void(std::string_view)>& url);

// True when one of the URLs in `secret_urls` is on `domain_key` (see hostMatchesDomain).
bool urlListMatchesDomain(std::string_view secret_urls, std::string_view domain_key);

}  // namespace store
