#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/form_encoding.h"
#include "platform/main_loop.h"

namespace session {

// The redirect target of a native app's sign-in (RFC 8252, section 7.3): a one-shot HTTP
// listener on 127.0.0.1 with a port of the system's choosing, served on the main loop. The
// first GET of `path` hands its query to the handler, whose reply page goes back to the
// browser; after that nothing more is accepted. Other paths get 404 and bad requests 400,
// and listening goes on. A connection that says nothing is closed after a few seconds.
class LoopbackListener {
 public:
  struct Reply {
    int status = 200;
    std::string html;
  };
  using Handler = std::function<Reply(const std::vector<net::FormField>& query)>;

  // Nothing when no port could be bound (`error` says why).
  static std::unique_ptr<LoopbackListener> open(platform::MainLoop& loop, std::string path,
                                                Handler handler, std::string& error);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT" + path.
  std::string redirectUri() const;

 private:
  struct Impl;
  explicit LoopbackListener(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace session
