#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Another program on an X display's clipboard, as a test needs one: xclip.
class XclipClient {
 public:
  static bool installed();

  explicit XclipClient(std::string display) : display_(std::move(display)) {}
  // Ends the xclip processes that hold copies.
  ~XclipClient();
  XclipClient(const XclipClient&) = delete;
  XclipClient& operator=(const XclipClient&) = delete;

  // What `xclip -o -selection clipboard [-t target]` prints; nothing when it fails (no owner,
  // a target the owner refuses).
  std::optional<std::string> read(const std::string& target = {});
  // `echo -n text | xclip -selection clipboard`, with that xclip kept in the foreground to
  // serve the copy until this object goes.
  void copy(std::string_view text);

 private:
  std::string display_;
  std::vector<pid_t> copies_;
};

}  // namespace testing_support
