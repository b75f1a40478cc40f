#pragma once

#include <memory>
#include <string>
#include <vector>

#include "extension/api/api_client.h"
#include "extension/core/session_state.h"
#include "platform/asio_timer_maker.h"
#include "platform/system_reachability.h"
#include "session/oauth_client.h"
#include "session/user_session.h"
#include "support/counting_http_client.h"
#include "support/dev_server_fixture.h"

namespace testing_support {

// The API layer against keyrona-devserver as the extension uses it: the real sign-in component,
// signed in headlessly, and the real HTTP client, counted so that a test can wait for the
// handlers of its replies.
class SignedInApiFixture : public DevServerFixture {
 protected:
  // Starts the server with `arguments` and signs in. Failures are fatal: call it from SetUp
  // under ASSERT_NO_FATAL_FAILURE.
  void startSignedIn(const std::vector<std::string>& arguments = {});

  // Runs the main loop until `count` API replies in all have been handled and what their
  // handlers posted has run too.
  void runUntilReplies(int count);

  platform::AsioTimerMaker timers_{loop_};
  platform::SystemReachability reachability_{"online"};
  extension::SessionState session_;
  std::unique_ptr<session::OAuthClient> auth_;
  std::unique_ptr<session::UserSession> user_session_;
  std::unique_ptr<CountingHttpClient> api_http_;
  std::unique_ptr<extension::ApiClient> api_;
};

}  // namespace testing_support
