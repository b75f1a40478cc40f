#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "platform/log.h"
#include "platform/task_poster.h"

namespace net {

// HttpClient on libcurl: one worker thread runs every transfer through a curl multi handle
// and posts each completion to `poster` (the main loop). Besides the request's own headers it
// sends only Host and Content-Length; curl's default Accept and Expect are suppressed.
// Failures (refused URL, connection, TLS, timeout, a reply over the size cap) arrive as a
// response with `completed` false. Destroying the client stops the worker and abandons the
// transfers in flight without calling their completions.
class CurlHttpClient final : public HttpClient {
 public:
  struct Options {
    // Whole exchange, unless the request gives its own.
    std::chrono::milliseconds timeout = std::chrono::minutes(5);
    std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
    // A transfer that moves less than one byte a second for this long is abandoned, so a
    // server that stops answering cannot hold a request for the whole timeout.
    std::chrono::seconds stall_timeout = std::chrono::seconds(60);
    // PEM certificate(s) trusted in addition to the system's CA bundle (a development CA).
    std::optional<std::string> extra_ca_file = std::nullopt;
    // The vault load of a very large vault is about 100 MB; this only stops a runaway server.
    std::size_t max_body_bytes = std::size_t{1} << 30;
  };

  // An unreadable `extra_ca_file` is logged and left out.
  CurlHttpClient(platform::TaskPoster& poster, platform::Log& log, Options options);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  void send(HttpRequest request, Completion completion) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
