#include "session/pkce.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

#include "util/base64.h"
#include "util/check.h"

namespace session {
namespace {

std::string base64Url(std::string_view bytes) {
  std::string text = util::base64Encode(bytes);
  while (!text.empty() && text.back() == '=') {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '+') {
      c = '-';
    } else if (c == '/') {
      c = '_';
    }
  }
  return text;
}

}  // namespace

std::string randomUrlSafeText(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  // Without randomness no sign-in can be safe; this only fails when the system has none.
  KEYRONA_CHECK(RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) == 1);
  return base64Url(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

std::string codeChallengeS256(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64Url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

PkcePair makePkcePair() {
  PkcePair pair;
  pair.verifier = randomUrlSafeText(32);
  pair.challenge = codeChallengeS256(pair.verifier);
  return pair;
}

bool equalsConstantTime(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace session
