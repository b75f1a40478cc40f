#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace extension {

// The site a URL is on, as a login playback and the never-save list compare sites: the URL's
// host in lower case (hosts do not depend on letter case) without one leading "www.". Nothing
// when `url` is not an absolute URL with a host. Only a leading "www." goes: "bawww.nk.com"
// stays itself and never compares equal to "bank.com", and "www.www.a.com" becomes
// "www.a.com".
std::optional<std::string> hostWithoutWWW(std::string_view url);

// `host` in lower case without one leading "www.": hostWithoutWWW for a bare host name.
std::string siteOfHost(std::string_view host);

// True when both URLs have a host and hostWithoutWWW gives the same site for both.
bool onSameSite(std::string_view url, std::string_view other_url);

}  // namespace extension
