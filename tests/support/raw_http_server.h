#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

// A plain HTTP/1.1 server on 127.0.0.1 for tests: it keeps every request exactly as it came
// off the wire (header names and order included) and answers each with what the responder
// returns, closing the connection afterwards. A reply marked `hang` is never sent: the
// connection stays open until the server is destroyed. One thread per connection.
class RawHttpServer {
 public:
  struct Received {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Header names, in the order they came.
    std::vector<std::string> headerNames() const;
    // The first header called `name` (compared without regard to case), or "".
    std::string header(const std::string& name) const;
  };
  struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool hang = false;
  };
  using Responder = std::function<Reply(const Received& request)>;

  // Answers every request with 200 and the body "ok" unless given a responder.
  explicit RawHttpServer(Responder responder = nullptr);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Received> received() const;
  // The request targets received so far, sorted: for requests sent together, in any order.
  std::vector<std::string> sortedTargets() const;
  // Waits until `count` requests have come in; false when `timeout` passed first.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void acceptLoop();
  void serve(int fd);
  // Waits up to `timeout_ms` for `fd` to become readable; false when stopping or timed out.
  bool waitReadable(int fd, int timeout_ms) const;

  Responder responder_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Received> received_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace testing_support
