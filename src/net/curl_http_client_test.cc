#include "net/curl_http_client.h"

#include <gtest/gtest.h>

#include "platform/main_loop.h"
#include "support/raw_http_server.h"
#include "support/recording_log.h"

namespace net {
namespace {

using namespace std::chrono_literals;
using testing_support::RawHttpServer;
using testing_support::RecordingLog;

constexpr auto kWait = 10s;

class CurlHttpClientTest : public ::testing::Test {
 protected:
  HttpResponse sendAndWait(HttpRequest request) {
    std::optional<HttpResponse> response;
    client_->send(std::move(request), [&](HttpResponse r) { response = std::move(r); });
    EXPECT_TRUE(loop_.runUntil([&] { return response.has_value(); }, kWait));
    return response.value_or(HttpResponse{});
  }

  HttpRequest request(std::string method, const RawHttpServer& server, std::string path) {
    HttpRequest r;
    r.method = std::move(method);
    r.url = server.baseUrl() + path;
    return r;
  }

  platform::MainLoop loop_;
  RecordingLog log_;
  std::unique_ptr<CurlHttpClient> client_ =
      std::make_unique<CurlHttpClient>(loop_, log_, CurlHttpClient::Options{});
};

// What goes on the wire is the request's headers in their order, plus only what HTTP needs:
// no Accept, Expect or User-Agent of curl's own, no default Content-Type.
TEST_F(CurlHttpClientTest, sendsTheRequestsHeadersAndBodyAndNothingElseOfItsOwn) {
  RawHttpServer server;
  const std::vector<HttpHeader> ours = {{"Authorization", "Scheme t"}, {"User-Agent", "UA/1"}};
  const struct {
    std::string method;
    std::optional<std::string> body;
    std::optional<std::string> content_type;
    std::vector<std::string> expected_names;
  } cases[] = {
      {"GET", std::nullopt, std::nullopt, {"Host", "Authorization", "User-Agent"}},
      {"POST",
       "a=1&b=%20",
       "application/x-www-form-urlencoded; charset=utf-8",
       {"Host", "Authorization", "User-Agent", "Content-Type", "Content-Length"}},
      {"PUT",
       "INPUT_DATA=%7B%7D",
       "application/x-www-form-urlencoded; charset=utf-8",
       {"Host", "Authorization", "User-Agent", "Content-Type", "Content-Length"}},
      {"POST",
       std::nullopt,
       std::nullopt,
       {"Host", "Authorization", "User-Agent", "Content-Length"}},
      {"PUT",
       std::nullopt,
       std::nullopt,
       {"Host", "Authorization", "User-Agent", "Content-Length"}},
  };
  for (const auto& c : cases) {
    HttpRequest r = request(c.method, server, "/p?q=1");
    r.headers = ours;
    if (c.content_type) {
      r.headers.push_back({"Content-Type", *c.content_type});
    }
    r.body = c.body;
    const auto response = sendAndWait(std::move(r));
    EXPECT_TRUE(response.completed) << c.method << " " << response.error;
    EXPECT_EQ(response.body, "ok");

    const auto received = server.received().back();
    EXPECT_EQ(received.method, c.method);
    EXPECT_EQ(received.target, "/p?q=1");
    auto names = received.headerNames();
    auto expected = c.expected_names;
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.method;
    EXPECT_EQ(received.header("Authorization"), "Scheme t");
    EXPECT_EQ(received.header("User-Agent"), "UA/1");
    EXPECT_EQ(received.header("Content-Type"), c.content_type.value_or(""));
    EXPECT_EQ(received.body, c.body.value_or(""));
  }
}

TEST_F(CurlHttpClientTest, anyStatusIsAReplyAndARedirectIsHandedOverNotFollowed) {
  RawHttpServer server([](const RawHttpServer::Received& r) {
    if (r.target == "/moved") {
      return RawHttpServer::Reply{302, {{"Location", "/elsewhere"}}, "", false};
    }
    return RawHttpServer::Reply{500, {{"X-Kind", "envelope"}}, R"({"operation":{}})", false};
  });
  const auto failed = sendAndWait(request("GET", server, "/broken"));
  EXPECT_TRUE(failed.completed);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, R"({"operation":{}})");
  EXPECT_EQ(failed.header("x-kind"), "envelope");

  const auto moved = sendAndWait(request("GET", server, "/moved"));
  EXPECT_TRUE(moved.completed);
  EXPECT_EQ(moved.status, 302);
  EXPECT_EQ(moved.header("Location"), "/elsewhere");
  EXPECT_EQ(server.received().size(), 2u);
}

TEST_F(CurlHttpClientTest, refusesPlainHttpBeyondLoopbackAndWhatIsNoValidRequest) {
  RawHttpServer server;
  const std::string port = std::to_string(server.port());
  const std::vector<std::string> urls = {
      "http://example.com/api",
      "http://127.0.0.1:" + port + "@example.com/",
      "ftp://127.0.0.1:" + port + "/",
      "file:///etc/passwd",
      "https://keyrona.nerova.com/api/rest/json/v1/secrets/a b",
      "not a url",
  };
  for (const auto& url : urls) {
    HttpRequest r;
    r.url = url;
    const auto response = sendAndWait(std::move(r));
    EXPECT_FALSE(response.completed) << url;
    EXPECT_TRUE(response.error.starts_with("request refused")) << url << ": " << response.error;
  }
  HttpRequest injected = request("GET", server, "/");
  injected.headers = {{"User-Agent", "x\r\nX-Injected: 1"}};
  EXPECT_FALSE(sendAndWait(std::move(injected)).completed);
  EXPECT_TRUE(server.received().empty());
}

TEST_F(CurlHttpClientTest, aServerThatNeverAnswersEndsInATimeoutAndAnOversizedReplyInAFailure) {
  RawHttpServer hung([](const RawHttpServer::Received&) {
    return RawHttpServer::Reply{200, {}, "", true};
  });
  HttpRequest r = request("GET", hung, "/");
  r.timeout = 200ms;
  const auto timed_out = sendAndWait(std::move(r));
  EXPECT_FALSE(timed_out.completed);
  EXPECT_FALSE(timed_out.error.empty());

  RawHttpServer big([](const RawHttpServer::Received&) {
    return RawHttpServer::Reply{200, {}, std::string(4096, 'x'), false};
  });
  client_ = std::make_unique<CurlHttpClient>(loop_, log_,
                                             CurlHttpClient::Options{.max_body_bytes = 1024});
  const auto oversized = sendAndWait(request("GET", big, "/"));
  EXPECT_FALSE(oversized.completed);
  EXPECT_EQ(oversized.error, "the reply is larger than 1024 bytes");
  EXPECT_TRUE(oversized.body.empty());
}

TEST_F(CurlHttpClientTest, manyRequestsInFlightEachCompleteWithTheirOwnReply) {
  RawHttpServer server([](const RawHttpServer::Received& r) {
    return RawHttpServer::Reply{200, {}, r.target, false};
  });
  std::map<std::string, std::string> bodies;
  for (int i = 0; i < 24; ++i) {
    const std::string path = "/item/" + std::to_string(i);
    client_->send(request(i % 2 ? "POST" : "GET", server, path),
                  [&bodies, path](HttpResponse r) { bodies[path] = r.body; });
  }
  ASSERT_TRUE(loop_.runUntil([&] { return bodies.size() == 24; }, kWait));
  for (const auto& [path, body] : bodies) {
    EXPECT_EQ(body, path);
  }
}

// A stuck transfer must not keep the program from ending.
TEST_F(CurlHttpClientTest, destroyingTheClientAbandonsATransferInFlightWithoutCompletingIt) {
  RawHttpServer hung([](const RawHttpServer::Received&) {
    return RawHttpServer::Reply{200, {}, "", true};
  });
  bool completed = false;
  client_->send(request("GET", hung, "/"), [&](HttpResponse) { completed = true; });
  ASSERT_TRUE(hung.waitForRequests(1, kWait));
  client_.reset();
  // The worker has stopped: anything it posted is queued before this marker.
  bool marker = false;
  loop_.post([&] { marker = true; });
  ASSERT_TRUE(loop_.runUntil([&] { return marker; }, kWait));
  EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace net
