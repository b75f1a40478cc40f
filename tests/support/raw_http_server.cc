/*
 * Runs a loopback HTTP/1.1 server for tests. The constructor binds a kernel-chosen port and starts
 * an accept thread, which gives each connection its own thread running serve(). serve reads the
 * head up to the blank line, splits the request line and headers, and reads the body up to
 * Content-Length. It then stores the request under mutex_, wakes waitForRequests, and writes the
 * responder's reply. A byte written to stop_pipe_ by the destructor makes every waitReadable
 * return false. That ends the accept loop, releases hanging replies and abandons slow reads, so
 * all threads can be joined.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "util/check.h"

namespace testing_support {
namespace {

// Upper bound on each wait for more request bytes, so a client that stops partway through a
// request ends its connection thread instead of holding it until the server stops.
constexpr int kReadTimeoutMs = 10000;

// Compares byte by byte after lowering both sides; different sizes give false at once. The cast to
// unsigned char keeps std::tolower defined for bytes above 127.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a peer that already
// closed into an error return instead of SIGPIPE. Any error or zero return drops the rest of the
// reply.
void writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Copies only the names, in arrival order, duplicates included.
std::vector<std::string> RawHttpServer::Received::headerNames() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : headers) {
    names.push_back(name);
  }
  return names;
}

// Linear scan in arrival order, so with repeated headers the first one wins; asking for
// "content-length" finds "Content-Length".
std::string RawHttpServer::Received::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) {
      return value;
    }
  }
  return "";
}

RawHttpServer::RawHttpServer(Responder responder) : responder_(std::move(responder)) {
  if (!responder_) {
    // Default reply: status 200, no extra headers, body "ok", not hanging.
    responder_ = [](const Received&) { return Reply{200, {}, "ok", false}; };
  }
  // The pipe is the stop signal: its read end is polled next to every socket wait in waitReadable.
  KEYRONA_CHECK(::pipe(stop_pipe_) == 0);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  KEYRONA_CHECK(listen_fd_ >= 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname below reads it back for port() and
  // baseUrl().
  address.sin_port = 0;
  KEYRONA_CHECK(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
  KEYRONA_CHECK(::listen(listen_fd_, 64) == 0);
  socklen_t length = sizeof address;
  KEYRONA_CHECK(::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0);
  port_ = ntohs(address.sin_port);
  // Started last, so every field the accept thread reads is already set.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

RawHttpServer::~RawHttpServer() {
  const char stop = 's';
  // The byte is never read back, so the pipe stays readable and every current and later
  // waitReadable sees the stop.
  KEYRONA_CHECK(::write(stop_pipe_[1], &stop, 1) == 1);
  // The acceptor is joined before connections_ is walked, so no thread is appended while the
  // vector is being iterated.
  acceptor_.join();
  for (auto& connection : connections_) {
    connection.join();
  }
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

// Returns a copy taken under the lock, so the caller can inspect it while connection threads keep
// appending.
std::vector<RawHttpServer::Received> RawHttpServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> RawHttpServer::sortedTargets() const {
  std::vector<std::string> targets;
  for (const auto& request : received()) {
    targets.push_back(request.target);
  }
  std::sort(targets.begin(), targets.end());
  return targets;
}

// The predicate is checked before sleeping, so requests that arrived earlier count. The result is
// false only if fewer than count are stored when timeout ends.
bool RawHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

// The stop pipe wins: once it is readable this returns false even if fd also has data. POLLHUP
// counts as readable so that a closed peer reaches recv, which then returns 0. A timeout or a poll
// error also gives false.
bool RawHttpServer::waitReadable(int fd, int timeout_ms) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  return ready > 0 && (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0;
}

void RawHttpServer::acceptLoop() {
  for (;;) {
    if (!waitReadable(listen_fd_, -1)) {
      return;
    }
    // A failed accept is skipped and the loop keeps listening; only the stop signal ends it.
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    // Each connection thread closes its own socket. Threads are joined only in the destructor, so
    // connections_ grows by one per connection.
    connections_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

void RawHttpServer::serve(int fd) {
  std::string data;
  char buffer[8192];
  std::size_t head_end = std::string::npos;
  // Reads until the blank line that ends the head; bytes read past it already belong to the body.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (!waitReadable(fd, kReadTimeoutMs)) {
      return;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      return;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  Received request;
  const std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  // For "GET /a?b HTTP/1.1", first is 3 and second is 8, giving method "GET" and target "/a?b".
  const auto first = request_line.find(' ');
  const auto second = request_line.find(' ', first + 1);
  request.method = request_line.substr(0, first);
  request.target = request_line.substr(first + 1, second - first - 1);
  std::size_t content_length = 0;
  // Walks the header lines after the request line. line_end moves to the next CRLF; npos marks the
  // last line, whose substr runs to the end of head.
  while (line_end != std::string::npos && line_end < head.size()) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line = head.substr(start, line_end - start);
    const auto colon = line.find(':');
    std::string value = line.substr(colon + 1);
    // Only leading spaces are stripped from the value; trailing ones stay.
    value.erase(0, value.find_first_not_of(' '));
    request.headers.emplace_back(line.substr(0, colon), value);
    if (equalsIgnoringCase(line.substr(0, colon), "Content-Length")) {
      content_length = std::stoul(value);
    }
  }
  // Skips the four bytes of the blank line; the body may already hold some or all of its bytes
  // from the head reads.
  request.body = data.substr(head_end + 4);
  // Reads until at least Content-Length bytes arrived; extra bytes that came with the last recv
  // stay in the body.
  while (request.body.size() < content_length) {
    if (!waitReadable(fd, kReadTimeoutMs)) {
      return;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      return;
    }
    request.body.append(buffer, static_cast<std::size_t>(n));
  }
  {
    // Recorded before the responder runs, so waitForRequests sees the request even when the reply
    // hangs.
    std::lock_guard lock(mutex_);
    received_.push_back(request);
  }
  arrived_.notify_all();
  const Reply reply = responder_(request);
  // A hanging reply sends nothing and keeps the socket open; the return skips the write, and the
  // caller closes the socket after stop.
  if (reply.hang) {
    waitReadable(stop_pipe_[0], -1);  // returns once the server stops
    return;
  }
  // The reason phrase is always "Status". Content-Length and Connection: close are appended after
  // the responder's own headers.
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
  for (const auto& [name, value] : reply.headers) {
    text += name + ": " + value + "\r\n";
  }
  text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
  text += reply.body;
  writeAll(fd, text);
}

}  // namespace testing_support
