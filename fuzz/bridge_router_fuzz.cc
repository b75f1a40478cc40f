// Frames from the browser through the bridge, the browser events and the router into the
// extension's subsystems, over fakes and a real store. Each line of the input is one frame.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/frame_codec.h"
#include "support/extension_over_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One graph for the whole run, as one host serves frame after frame: state left by one input
  // (an unlocked vault, a pending prompt) is where the next one starts.
  static testing_support::ExtensionOverFakes extension;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const auto end = input.find('\n');
    const auto body = input.substr(0, end);
    extension.receive(platform::encodeFrame(body));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return 0;
}
