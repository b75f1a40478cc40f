#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct HttpHeader {
  std::string name;
  std::string value;

  bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // Sent as given, in this order. The client adds only what HTTP itself needs (Host, and
  // Content-Length when there is a body).
  std::vector<HttpHeader> headers;
  // Sent when present, even when empty.
  std::optional<std::string> body;
  // The whole exchange; the client's default when absent.
  std::optional<std::chrono::milliseconds> timeout;
};

struct HttpResponse {
  // False when no complete HTTP reply arrived: refused URL, no connection, TLS failure,
  // timeout, a reply cut short. `error` then says why; it never contains the URL.
  bool completed = false;
  long status = 0;
  std::vector<HttpHeader> headers;
  std::string body;
  std::string error;

  // The first header called `name`, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// Sends HTTP requests. Redirects are never followed: a 3xx reply is handed over like any
// other. Plain http:// is refused unless the host is a loopback address, and TLS peers are
// always verified.
class HttpClient {
 public:
  using Completion = std::function<void(HttpResponse response)>;

  virtual ~HttpClient() = default;

  // Thread-safe. `completion` runs once, on the main loop, never inside this call; a client
  // destroyed while the request is in flight drops it without calling `completion`.
  virtual void send(HttpRequest request, Completion completion) = 0;
};

// ASCII comparison without regard to case, as HTTP header names are compared.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace net
