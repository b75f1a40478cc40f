/*
 * Starts the devserver, then the objects that depend on it, in that order: the HTTPS client needs
 * the server's CA file, and the admin client needs that HTTP client and the base URL. When the
 * start fails, ASSERT_TRUE returns early and http_ and admin_ stay null.
 */
#include "support/dev_server_fixture.h"

namespace testing_support {

void DevServerFixture::startServer(const std::vector<std::string>& arguments) {
  std::string error;
  server_ = DevServerProcess::start(temp_.path() / "devserver", arguments, error);
  ASSERT_TRUE(server_) << error;
  http_ = std::make_unique<net::CurlHttpClient>(
      loop_, log_, net::CurlHttpClient::Options{.extra_ca_file = server_->caFile().string()});
  admin_ = std::make_unique<DevServerAdmin>(loop_, *http_, server_->baseUrl());
}

}  // namespace testing_support
