#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace session {

// A PKCE pair (RFC 7636): the verifier stays with us, the S256 challenge goes in the
// authorization request.
struct PkcePair {
  std::string verifier;
  std::string challenge;
};

// 32 random bytes as the verifier (43 characters), and its S256 challenge.
PkcePair makePkcePair();

// Base64url without padding of SHA-256 of `verifier`.
std::string codeChallengeS256(std::string_view verifier);

// `bytes` bytes from the system's cryptographic generator, as base64url without padding.
std::string randomUrlSafeText(std::size_t bytes);

// Equal texts, compared in time that does not depend on where they differ.
bool equalsConstantTime(std::string_view a, std::string_view b);

}  // namespace session
