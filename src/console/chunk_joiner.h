#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "util/json.h"

namespace console {

// Joins the host's "chunk" frames back into the message they carry. Other frames pass through.
class ChunkJoiner {
 public:
  struct Outcome {
    std::optional<util::Json> message;  // a whole message, when one is complete
    std::optional<std::string> error;   // a malformed chunk or joined text
  };

  Outcome add(util::Json frame);

 private:
  struct Partial {
    std::uint64_t count = 0;
    std::uint64_t next_index = 0;
    std::string text;
  };
  std::map<std::uint64_t, Partial> partial_;
};

}  // namespace console
