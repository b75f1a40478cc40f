/*
 * Finds a substring by filtering positions in blocks of 16 (SSE2) or 32 (AVX2). A position is a
 * candidate when the needle's first, second and last bytes all match there, and firstConfirmed
 * compares only the middle bytes of each candidate, lowest first. findSubstring handles empty and
 * one-byte needles itself and picks the block variant through hasAvx2. The positions the blocks
 * did not cover, reported through `resume`, go to std::string_view::find.
 */
#include "store/substring_search.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace store {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// True when the bytes of `a` and `b` (both `size` long) agree; short needles are compared here
// rather than through a call.
inline bool sameBytes(const char* a, const char* b, std::size_t size) {
  if (size > 16) {
    return std::memcmp(a, b, size) == 0;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

// Checks the candidate positions in `mask` (bit i: position base + i), lowest first. The first,
// second and last bytes of each are known to agree.
inline std::size_t firstConfirmed(std::uint32_t mask, const char* base, const char* begin,
                                  std::string_view needle) {
  while (mask != 0) {
    const int bit = __builtin_ctz(mask);
    const char* candidate = base + bit;
    // Bytes 0, 1 and size-1 already agree, so only bytes 2 to size-2 remain. For the needle "abcd"
    // that is size-3 = 1 byte, the 'c'; a needle of 2 or 3 bytes is fully checked by the mask
    // alone.
    if (needle.size() <= 3 || sameBytes(candidate + 2, needle.data() + 2, needle.size() - 3)) {
      return static_cast<std::size_t>(candidate - begin);
    }
    // Clears the lowest set bit (0b1010 becomes 0b1000), so candidates are tried in position
    // order.
    mask &= mask - 1;
  }
  return npos;
}

#if defined(__x86_64__)

std::size_t findSse2(std::string_view haystack, std::string_view needle, std::size_t from,
                     std::size_t& resume) {
  const char* begin = haystack.data();
  const std::size_t last_offset = needle.size() - 1;
  // Candidates run up to haystack.size() - needle.size(); each block reads 16 bytes from the
  // candidate and 16 from candidate + last_offset.
  const std::size_t end = haystack.size() - needle.size() + 1;
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i second = _mm_set1_epi8(needle[1]);
  const __m128i last = _mm_set1_epi8(needle.back());
  std::size_t i = from;
  // A block runs only when all 16 candidates lie below end, which keeps every load inside the
  // haystack. For a 40-byte haystack and a 6-byte needle, end is 35: blocks start at 0 and 16, and
  // positions from 32 on go to the tail.
  for (; i + 16 <= end; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i + 1));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i + last_offset));
    // movemask takes the top bit of each byte, so bit k is set where position i + k matched all
    // three bytes.
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(a1, second)),
                      _mm_cmpeq_epi8(b, last))));
    if (mask != 0) {
      if (const std::size_t hit = firstConfirmed(mask, begin + i, begin, needle); hit != npos) {
        return hit;
      }
    }
  }
  // No confirmed hit in whole blocks: `resume` is the first position no block covered.
  resume = i;
  return npos;
}

__attribute__((target("avx2"))) std::size_t findAvx2(std::string_view haystack,
                                                     std::string_view needle, std::size_t from,
                                                     std::size_t& resume) {
  const char* begin = haystack.data();
  const std::size_t last_offset = needle.size() - 1;
  const std::size_t end = haystack.size() - needle.size() + 1;
  const __m256i first = _mm256_set1_epi8(needle[0]);
  const __m256i second = _mm256_set1_epi8(needle[1]);
  const __m256i last = _mm256_set1_epi8(needle.back());
  std::size_t i = from;
  for (; i + 32 <= end; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + i));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + i + 1));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + i + last_offset));
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(a1, second)),
        _mm256_cmpeq_epi8(b, last))));
    if (mask != 0) {
      if (const std::size_t hit = firstConfirmed(mask, begin + i, begin, needle); hit != npos) {
        return hit;
      }
    }
  }
  resume = i;
  return npos;
}

bool hasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();  // may run before the library's own constructors
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

#endif

}  // namespace

std::size_t findSubstring(std::string_view haystack, std::string_view needle, std::size_t from) {
  return findSubstring(haystack, needle, from, SubstringSimd::best);
}

std::size_t findSubstring(std::string_view haystack, std::string_view needle, std::size_t from,
                          SubstringSimd simd) {
  // An empty needle matches at `from` whenever from <= size, as std::string_view::find does. A
  // needle longer than what remains after `from` cannot match.
  if (needle.empty() || from > haystack.size() || haystack.size() - from < needle.size()) {
    return needle.empty() && from <= haystack.size() ? from : npos;
  }
  if (needle.size() == 1) {
    // One-byte needles skip the block search, which reads needle[1].
    const void* hit = std::memchr(haystack.data() + from, needle[0], haystack.size() - from);
    return hit == nullptr
               ? npos
               : static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
  }
  std::size_t resume = from;
#if defined(__x86_64__)
  if (simd == SubstringSimd::best || simd == SubstringSimd::avx2) {
    // A request for avx2 on a processor without it falls back to sse2, which every x86-64
    // processor has.
    simd = hasAvx2() ? SubstringSimd::avx2 : SubstringSimd::sse2;
  }
  if (simd != SubstringSimd::none) {
    const std::size_t hit = simd == SubstringSimd::avx2 ? findAvx2(haystack, needle, from, resume)
                                                        : findSse2(haystack, needle, from, resume);
    if (hit != npos) {
      return hit;
    }
  }
#else
  (void)simd;
#endif
  // What is left: the last candidates, fewer than one block, or all of them.
  return haystack.find(needle, resume);
}

}  // namespace store
