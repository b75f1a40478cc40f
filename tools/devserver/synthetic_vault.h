#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devserver/vault_records.h"

namespace devserver {

// A deterministic pseudo-random sequence (SplitMix64). The standard distributions differ
// between library versions, so the generator does its own arithmetic on this.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // Uniform enough in [0, bound) for test data; `bound` > 0.
  uint64_t below(uint64_t bound) { return next() % bound; }
  // True with probability `percent` / 100.
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

// Replaces the secrets of `base` (and their access requests) with `count` generated ones: names,
// URLs over a few thousand domains, descriptions, tags and ciphertext-sized data, spread over
// the base's enabled secret types, folders and policies. The same `count` and `seed` give the same
// vault.
VaultData syntheticVault(VaultData base, std::size_t count, uint64_t seed);

// The number of distinct domains the generated URLs are drawn from.
std::size_t syntheticDomainCount();
// The `index`-th generated domain, e.g. "brightfield.io".
std::string syntheticDomain(std::size_t index);

}  // namespace devserver
