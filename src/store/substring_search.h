#pragma once

#include <cstddef>
#include <string_view>

namespace store {

// Position of the first occurrence of `needle` in `haystack` at or after `from`, or npos; the
// same answer as std::string_view::find, for a non-empty needle. Built for one pass over many
// megabytes with a short needle: it compares the needle's first, second and last bytes against
// 16 (or, where the processor has AVX2, 32) positions at once and checks the rest only where all
// three agree.
std::size_t findSubstring(std::string_view haystack, std::string_view needle, std::size_t from);

// The same with the given instructions, so that tests reach each variant; one the processor
// lacks falls back to the next simpler one.
enum class SubstringSimd { best, avx2, sse2, none };
std::size_t findSubstring(std::string_view haystack, std::string_view needle, std::size_t from,
                          SubstringSimd simd);

}  // namespace store
