#include "session/loopback_listener.h"

#include <asio.hpp>
#include <set>

namespace session {
namespace {

using asio::ip::tcp;

// The request head must fit in this many bytes; a longer one fails the read and the connection is
// dropped.
constexpr std::size_t kMaxRequestBytes = 16 * 1024;
// Each connection is dropped this long after it is accepted, unless something dropped it first.
constexpr auto kConnectionTimeout = std::chrono::seconds(10);

std::string reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    default:
      return "Error";
  }
}

std::string httpReply(const LoopbackListener::Reply& reply) {
  // Connection: close with an exact Content-Length lets the browser finish the page without
  // waiting for more; the length counts the UTF-8 bytes of the html.
  return "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(reply.html.size()) +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + reply.html;
}

LoopbackListener::Reply simplePage(int status, std::string_view text) {
  return {status, "<!doctype html><title>Keyrona</title><p>" + std::string(text) + "</p>"};
}

}  // namespace

struct LoopbackListener::Impl : std::enable_shared_from_this<LoopbackListener::Impl> {
  struct Connection {
    explicit Connection(asio::io_context& context)
        : socket(context), buffer(kMaxRequestBytes), timer(context) {}
    tcp::socket socket;
    asio::streambuf buffer;
    asio::steady_timer timer;
    std::string reply;
    // Set once a reply is being written, so that close lets the write finish.
    bool answering = false;
  };

  Impl(asio::io_context& io_context, std::string request_path, Handler request_handler)
      : context(io_context),
        acceptor(io_context),
        path(std::move(request_path)),
        handler(std::move(request_handler)) {}

  void accept() {
    if (!acceptor.is_open()) {
      return;
    }
    auto connection = std::make_shared<Connection>(context);
    acceptor.async_accept(
        connection->socket, [self = shared_from_this(), connection](const asio::error_code& error) {
          // The acceptor closes after the first answer or on close; a completion that arrives then
          // must not start another accept.
          if (error == asio::error::operation_aborted || !self->acceptor.is_open()) {
            return;
          }
          // A failed accept is skipped, and listening goes on.
          if (!error) {
            self->serve(connection);
          }
          self->accept();
        });
  }

  void serve(const std::shared_ptr<Connection>& connection) {
    connections.insert(connection);
    connection->timer.expires_after(kConnectionTimeout);
    connection->timer.async_wait(
        [self = shared_from_this(), connection](const asio::error_code& error) {
          // A timer cancelled by drop completes with an error and does nothing.
          if (!error) {
            self->drop(connection);
          }
        });
    asio::async_read_until(
        connection->socket, connection->buffer, "\r\n\r\n",
        [self = shared_from_this(), connection](const asio::error_code& error, std::size_t) {
          if (error) {
            self->drop(connection);
            return;
          }
          const auto data = connection->buffer.data();
          const std::string head(asio::buffers_begin(data), asio::buffers_end(data));
          connection->answering = true;
          // The buffer may hold bytes past the blank line; they end up in `head` too, but only the
          // first line is examined.
          self->respond(connection, self->answer(head));
        });
  }

  Reply answer(const std::string& head) {
    const std::string request_line = head.substr(0, head.find("\r\n"));
    const auto first_space = request_line.find(' ');
    // For example, "GET /cb?code=x HTTP/1.1" has spaces at 3 and 14, so the target is
    // "/cb?code=x", its path "/cb" and its query "code=x". Without a "?", substr(0, npos) takes
    // the whole target and the query is empty.
    const auto second_space = request_line.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos ||
        request_line.substr(0, first_space) != "GET") {
      return simplePage(400, "Bad request.");
    }
    const std::string target = request_line.substr(first_space + 1, second_space - first_space - 1);
    const auto question = target.find('?');
    // A missing handler means the answer was already given, so requests that were already accepted
    // get 404, even for the right path.
    if (target.substr(0, question) != path || !handler) {
      return simplePage(404, "Not found.");
    }
    const auto query = net::formDecode(question == std::string::npos
                                           ? std::string_view()
                                           : std::string_view(target).substr(question + 1));
    if (!query) {
      return simplePage(400, "Bad request.");
    }
    // One answer only: whatever comes later cannot change the sign-in.
    auto once = std::move(handler);
    handler = nullptr;
    asio::error_code ignored;
    acceptor.close(ignored);
    // The handler runs inside the read completion, and its reply becomes the page for this same
    // connection.
    return once(*query);
  }

  void respond(const std::shared_ptr<Connection>& connection, const Reply& reply) {
    // The text is kept in the connection because async_write reads from it until the write ends.
    connection->reply = httpReply(reply);
    asio::async_write(connection->socket, asio::buffer(connection->reply),
                      [self = shared_from_this(), connection](
                          const asio::error_code&, std::size_t) { self->drop(connection); });
  }

  void drop(const std::shared_ptr<Connection>& connection) {
    asio::error_code ignored;
    connection->timer.cancel();
    connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
    // drop can run twice for one connection, from the timeout during a write and after that write;
    // closing a closed socket with an ignored error code and erasing a missing entry do nothing.
    connection->socket.close(ignored);
    connections.erase(connection);
  }

  // Replies already on their way are finished: the handler may close the listener while the
  // browser still waits for the page it returned.
  void close() {
    handler = nullptr;
    asio::error_code ignored;
    acceptor.close(ignored);
    // A copy is iterated because drop erases from `connections`.
    for (const auto& connection : std::set(connections)) {
      if (!connection->answering) {
        drop(connection);
      }
    }
  }

  asio::io_context& context;
  tcp::acceptor acceptor;
  int port = 0;
  std::string path;
  Handler handler;
  std::set<std::shared_ptr<Connection>> connections;
};

std::unique_ptr<LoopbackListener> LoopbackListener::open(platform::MainLoop& loop, std::string path,
                                                         Handler handler, std::string& error) {
  auto impl = std::make_shared<Impl>(loop.context(), std::move(path), std::move(handler));
  asio::error_code code;
  // Port 0 lets the system choose a free port; the chosen port is read back after listen.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  impl->acceptor.open(endpoint.protocol(), code);
  if (!code) {
    impl->acceptor.bind(endpoint, code);
  }
  if (!code) {
    impl->acceptor.listen(asio::socket_base::max_listen_connections, code);
  }
  if (code) {
    error = "cannot listen on 127.0.0.1: " + code.message();
    return nullptr;
  }
  impl->port = impl->acceptor.local_endpoint(code).port();
  impl->accept();
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(std::move(impl)));
}

LoopbackListener::~LoopbackListener() {
  impl_->close();
}

int LoopbackListener::port() const {
  return impl_->port;
}

std::string LoopbackListener::redirectUri() const {
  return "http://127.0.0.1:" + std::to_string(port()) + impl_->path;
}

}  // namespace session
