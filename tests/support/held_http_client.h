#pragma once

#include <string>
#include <vector>

#include "net/http_client.h"

namespace testing_support {

// Holds each request until the test answers it by calling its completion.
class HeldHttpClient final : public net::HttpClient {
 public:
  void send(net::HttpRequest request, Completion completion) override {
    requests.push_back(std::move(request));
    completions.push_back(std::move(completion));
  }

  // Answers the last request with HTTP 200 and `body`.
  void answerLast(std::string body) {
    completions.back()(net::HttpResponse{
        .completed = true, .status = 200, .headers = {}, .body = std::move(body), .error = ""});
  }

  // Ends the last request without a reply (no connection).
  void failLast() {
    completions.back()(net::HttpResponse{
        .completed = false, .status = 0, .headers = {}, .body = "", .error = "no connection"});
  }

  std::vector<net::HttpRequest> requests;
  std::vector<Completion> completions;
};

}  // namespace testing_support
