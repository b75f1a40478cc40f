#include "hostapp/web_view_authorization_agent.h"

#include <gtest/gtest.h>

#include "support/fake_app_window.h"

namespace hostapp {
namespace {

using Navigation = WebViewAuthorizationAgent::Navigation;

constexpr char kAuthorizationUrl[] = "https://accounts.test:8443/oauth/v2/auth?state=s";
constexpr char kRedirectUri[] = "http://127.0.0.1:4567/callback";

class RecordingHttpClient final : public net::HttpClient {
 public:
  void send(net::HttpRequest request, Completion completion) override {
    requests.push_back(request.url);
    completions.push_back(std::move(completion));
  }
  std::vector<std::string> requests;
  std::vector<Completion> completions;
};

class WebViewAuthorizationAgentTest : public ::testing::Test {
 protected:
  void open() {
    agent.open(kAuthorizationUrl, kRedirectUri,
               [this](std::string error) { failures.push_back(std::move(error)); });
  }

  testing_support::FakeAppWindow window;
  RecordingHttpClient http;
  int stale_redirects = 0;
  std::vector<std::string> failures;
  WebViewAuthorizationAgent agent{window, http, [this] { ++stale_redirects; }};
};

TEST_F(WebViewAuthorizationAgentTest, showsTheAuthorizationPageInTheWindow) {
  open();
  EXPECT_EQ(window.events, std::vector<std::string>{std::string("url ") + kAuthorizationUrl});
  EXPECT_TRUE(agent.isSignInOpen());
}

TEST_F(WebViewAuthorizationAgentTest, catchesOnlyTheRedirectToTheSignInsOwnAddress) {
  struct Case {
    std::string url;
    Navigation expected;
  };
  const std::vector<Case> cases = {
      {"https://accounts.test:8443/oauth/v2/auth?state=s", Navigation::allow},
      {"https://accounts.test:8443/help", Navigation::allow},
      {"http://127.0.0.1:4567/callbackx?code=c", Navigation::allow},
      {"http://127.0.0.1:4567/callback/more?code=c", Navigation::allow},
      {"http://127.0.0.1:4568/callback?code=c", Navigation::allow},
      {"http://localhost:4567/callback?code=c", Navigation::allow},
      {"https://127.0.0.1:4567/callback?code=c", Navigation::allow},
      {"http://127.0.0.1:4567/callback?code=c&state=s", Navigation::ignore},
  };
  // Before any sign-in nothing is caught.
  EXPECT_EQ(agent.decideNavigation(cases.back().url), Navigation::allow);
  open();
  for (const auto& c : cases) {
    EXPECT_EQ(agent.decideNavigation(c.url), c.expected) << c.url;
  }
  // The answer goes to the listener once, as it came; the page never loads it.
  EXPECT_EQ(http.requests, std::vector<std::string>{cases.back().url});
  EXPECT_EQ(agent.decideNavigation(cases.back().url), Navigation::ignore);
  EXPECT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(window.events.size(), 1u);
}

TEST_F(WebViewAuthorizationAgentTest, anAnswerThatCannotBeDeliveredEndsTheSignIn) {
  open();
  agent.decideNavigation(std::string(kRedirectUri) + "?code=c#fragment");
  ASSERT_EQ(http.requests, std::vector<std::string>{std::string(kRedirectUri) + "?code=c"});
  net::HttpResponse refused;
  refused.error = "connection refused";
  http.completions.front()(refused);
  EXPECT_EQ(failures,
            std::vector<std::string>{"cannot deliver the sign-in to this program: connection "
                                     "refused"});
}

TEST_F(WebViewAuthorizationAgentTest, aFailedLoadFromTheAccountsServerEndsTheSignIn) {
  open();
  agent.loadFailed("https://elsewhere.test/", "no route");
  agent.loadFailed("https://accounts.test:8443.evil.test/", "no route");
  EXPECT_TRUE(failures.empty());
  agent.loadFailed(kAuthorizationUrl, "TLS certificate not trusted");
  EXPECT_EQ(failures,
            std::vector<std::string>{"cannot open the sign-in page: TLS certificate not trusted"});
}

TEST_F(WebViewAuthorizationAgentTest, aRedirectAfterTheSignInEndedAsksForANewOne) {
  open();
  agent.signInEnded();
  EXPECT_FALSE(agent.isSignInOpen());
  EXPECT_EQ(agent.decideNavigation(std::string(kRedirectUri) + "?code=c"), Navigation::ignore);
  EXPECT_EQ(stale_redirects, 1);
  EXPECT_TRUE(http.requests.empty());
}

}  // namespace
}  // namespace hostapp
