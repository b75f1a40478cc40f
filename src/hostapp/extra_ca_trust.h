#pragma once

#include <filesystem>
#include <string>

extern "C" {
typedef struct _GTlsCertificate GTlsCertificate;
}

namespace hostapp {

// Whether `certificate`, which the web view's TLS check refused for `uri`, chains up to a CA
// in `ca_file` and names the host of `uri`: the extra CA that the programs trust besides the
// system's (KEYRONA_CA_FILE, the stand-in server's CA in development). A full verification,
// not an exception: an expired, misnamed or otherwise bad certificate is still refused.
bool isTrustedByExtraCa(GTlsCertificate* certificate, const std::string& uri,
                        const std::filesystem::path& ca_file);

// The host part of `uri`, or "" when it has none.
std::string hostOfUri(const std::string& uri);

}  // namespace hostapp
