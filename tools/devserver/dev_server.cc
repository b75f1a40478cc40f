#include "devserver/dev_server.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "devserver/accounts_routes.h"
#include "devserver/admin_routes.h"
#include "devserver/api_routes.h"
#include "devserver/envelope.h"
#include "devserver/form.h"
#include "devserver/protocol.h"

namespace devserver {
namespace {

constexpr int kServerError = 500;
constexpr int kNotFound = 404;
constexpr std::size_t kWorkerThreads = 16;
// How deep the "deep" fault nests its reply: far past what a client can copy on its stack.
constexpr std::size_t kDeepReplyLevels = 100'000;
constexpr std::size_t kMaxRequestBody = 64 * 1024 * 1024;
constexpr std::string_view kOutagePage =
    "<html><head><title>503 Service Temporarily Unavailable</title></head>"
    "<body><h1>Service Temporarily Unavailable</h1></body></html>";

Request toRequest(const httplib::Request& in) {
  Request out;
  out.method = in.method;
  out.path = in.path;
  out.target = in.target.empty() ? in.path : in.target;
  if (const auto question = out.target.find('?'); question != std::string::npos) {
    out.query = parseForm(std::string_view(out.target).substr(question + 1));
  }
  if (in.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
    out.form = parseForm(in.body);
  }
  out.authorization = in.get_header_value("Authorization");
  out.accept = in.get_header_value("Accept");
  out.body = in.body;
  return out;
}

// Cuts a reply after half of its body; a streamed body is cut inside its first piece.
Reply truncated(Reply reply) {
  if (reply.stream) {
    reply.body.clear();
    reply.stream->next(reply.body);
    reply.stream.reset();
  }
  reply.body.resize(reply.body.size() / 2);
  return reply;
}

void send(Reply reply, httplib::Response& out) {
  out.status = reply.status;
  for (const auto& [name, value] : reply.headers) {
    out.set_header(name, value);
  }
  if (!reply.stream) {
    out.set_content(reply.body, reply.content_type);
    return;
  }
  out.set_chunked_content_provider(
      reply.content_type, [stream = reply.stream](std::size_t, httplib::DataSink& sink) {
        std::string piece;
        const bool more = stream->next(piece);
        if (!piece.empty() && !sink.write(piece.data(), piece.size())) {
          return false;
        }
        if (!more) {
          sink.done();
        }
        return true;
      });
}

}  // namespace

class DevServer::Impl {
 public:
  Impl(Services services, const TlsFiles& tls)
      : services_(services),
        api_(services.vault, services.accounts),
        accounts_(services.accounts),
        admin_(services.vault, services.accounts, services.faults, services.log),
        server_(tls.server_cert.c_str(), tls.server_key.c_str()) {
    server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server_.set_payload_max_length(kMaxRequestBody);
    // The library's default also sets SO_REUSEPORT, which would let a second server bind the
    // same port and share its connections; a busy port must be an error instead.
    server_.set_socket_options([](int socket) {
      int yes = 1;
      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    const auto handler = [this](const httplib::Request& in, httplib::Response& out) {
      serve(in, out);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Delete(".*", handler);
    server_.Patch(".*", handler);
    server_.set_exception_handler(
        [this](const httplib::Request& in, httplib::Response& out, std::exception_ptr) {
          const Request request = toRequest(in);
          send(jsonReply(kServerError,
                         failureEnvelope("error", EnvelopeForm::lower, "Internal server error")),
               out);
          services_.log.record(request, "error", std::to_string(kServerError));
        });
  }

  bool valid() const { return server_.is_valid(); }

  Result<int> bind(int port) {
    const Failure cannot_listen{0, "cannot listen on 127.0.0.1:" + std::to_string(port)};
    if (port == 0) {
      const int bound = server_.bind_to_any_port("127.0.0.1");
      if (bound <= 0) {
        return cannot_listen;
      }
      port_ = bound;
    } else {
      if (!server_.bind_to_port("127.0.0.1", port)) {
        return cannot_listen;
      }
      port_ = port;
    }
    return port_;
  }

  bool run() {
    run_started_ = true;
    if (stop_requested_) {
      run_returned_ = true;
      return true;
    }
    const bool listened = server_.listen_after_bind();
    run_returned_ = true;
    return listened;
  }

  // The library's stop() ends a running accept loop and does nothing before it runs, so a stop
  // that came early (SIGTERM right after the address was printed) would be lost and run() would
  // serve on. Instead: a stop before run() makes run() return at once, and a stop while run()
  // is on its way into the loop waits the moment until it is there. Relies on the sequentially
  // consistent atomics: of run() and stop(), at least one sees the other's flag.
  void stop() {
    stop_requested_ = true;
    if (run_started_) {
      while (!server_.is_running() && !run_returned_) {
        std::this_thread::yield();
      }
    }
    server_.stop();
  }
  int port() const { return port_; }

 private:
  void serve(const httplib::Request& in, httplib::Response& out) {
    const Request request = toRequest(in);
    if (request.path.starts_with(protocol::kAdminPrefix)) {
      Reply reply = admin_.handle(request);
      services_.log.record(request, "admin", std::to_string(reply.status));
      send(std::move(reply), out);
      return;
    }
    std::optional<Route> route = accounts_.match(request);
    if (!route) {
      route = api_.match(request);
    }
    if (!route) {
      services_.log.record(request, "unknown", std::to_string(kNotFound));
      send(jsonReply(kNotFound, failureEnvelope("unknown", EnvelopeForm::lower, "Unknown request")),
           out);
      return;
    }
    const FaultTable::Plan plan = services_.faults.take(route->name);
    if (plan.delay.count() > 0) {
      std::this_thread::sleep_for(plan.delay);
    }
    Reply reply;
    switch (plan.kind.value_or(FaultKind::delay)) {
      case FaultKind::drop:
        // Closing our side makes the library's write fail, so the client gets no reply at all.
        ::shutdown(SSL_get_fd(in.ssl), SHUT_RDWR);
        services_.log.record(request, route->name, "dropped");
        return;
      case FaultKind::http500:
        reply = route->fail(InjectedFailure::serverError);
        break;
      case FaultKind::http500Empty:
        reply.status = kServerError;
        reply.content_type = "text/plain";
        break;
      case FaultKind::failure:
        reply = route->fail(InjectedFailure::refusal);
        break;
      case FaultKind::notJson:
        reply.content_type = "text/html";
        reply.body = kOutagePage;
        break;
      case FaultKind::deep:
        reply.body = std::string(kDeepReplyLevels, '[') + std::string(kDeepReplyLevels, ']');
        break;
      case FaultKind::truncate:
        reply = truncated(route->handle());
        break;
      case FaultKind::delay:
        reply = route->handle();
        break;
    }
    services_.log.record(request, route->name, std::to_string(reply.status));
    send(std::move(reply), out);
  }

  Services services_;
  ApiRoutes api_;
  AccountsRoutes accounts_;
  AdminRoutes admin_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> run_started_{false};
  std::atomic<bool> run_returned_{false};
};

DevServer::DevServer(Services services, const TlsFiles& tls) {
  // A client that goes away mid-reply, and the drop fault, make writes fail with EPIPE; the
  // signal would end the process instead.
  std::signal(SIGPIPE, SIG_IGN);
  impl_ = std::make_unique<Impl>(services, tls);
}

DevServer::~DevServer() = default;

bool DevServer::valid() const {
  return impl_->valid();
}
Result<int> DevServer::bind(int port) {
  return impl_->bind(port);
}
bool DevServer::run() {
  return impl_->run();
}
void DevServer::stop() {
  impl_->stop();
}

std::string DevServer::baseUrl() const {
  return "https://127.0.0.1:" + std::to_string(impl_->port());
}

}  // namespace devserver
