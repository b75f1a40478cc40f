#pragma once

#include "net/http_client.h"

namespace testing_support {

// Passes requests on to a real client and counts the completions it has run, so that a test
// can run the main loop until the handlers of its replies have run, whatever they did.
class CountingHttpClient final : public net::HttpClient {
 public:
  explicit CountingHttpClient(net::HttpClient& inner) : inner_(inner) {}

  void send(net::HttpRequest request, Completion completion) override {
    inner_.send(std::move(request),
                [this, completion = std::move(completion)](net::HttpResponse response) {
                  completion(std::move(response));
                  ++completed;
                });
  }

  int completed = 0;

 private:
  net::HttpClient& inner_;
};

}  // namespace testing_support
