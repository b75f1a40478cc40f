#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/curl_http_client.h"
#include "platform/main_loop.h"
#include "support/dev_server_admin.h"
#include "support/dev_server_process.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace testing_support {

// A test against keyrona-devserver: a temporary directory of its own (the server's state under
// "devserver"), a main loop, and once the server runs an HTTPS client that trusts its CA and
// its admin endpoints.
class DevServerFixture : public ::testing::Test {
 protected:
  // Starts the server with `arguments`. Its failure is fatal: call it from SetUp under
  // ASSERT_NO_FATAL_FAILURE.
  void startServer(const std::vector<std::string>& arguments = {});

  TempDir temp_;
  platform::MainLoop loop_;
  RecordingLog log_;
  std::unique_ptr<DevServerProcess> server_;
  std::unique_ptr<net::CurlHttpClient> http_;
  std::unique_ptr<DevServerAdmin> admin_;
};

}  // namespace testing_support
