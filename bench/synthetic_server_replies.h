#pragma once

#include <cstddef>
#include <string>

namespace bench {

// The three replies of a vault load as keyrona-devserver sends them for its synthetic vault of
// `count` secrets (seed 1), as the server's bytes. Exits the process when the seed vault next
// to the program cannot be read.
struct SyntheticServerReplies {
  std::string open_vault;
  std::string chambers;
  std::string policies;
};

SyntheticServerReplies syntheticServerReplies(std::size_t count);

}  // namespace bench
