// The password server's reply envelope, as every reply handler reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "extension/api/reply_envelope.h"
#include "util/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto envelope =
      extension::parseEnvelope(std::string(reinterpret_cast<const char*>(data), size));
  if (envelope && envelope->details) {
    KEYRONA_CHECK(envelope->details->is_object());
    // What handlers do with details: copy, compare and write them.
    const util::Json copy = *envelope->details;
    KEYRONA_CHECK(copy == *envelope->details);
    KEYRONA_CHECK(!util::dumpCompact(copy).empty());
  }
  return 0;
}
