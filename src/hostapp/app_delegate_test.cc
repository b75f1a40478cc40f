#include "hostapp/app_delegate.h"

#include <gtest/gtest.h>

#include <deque>

#include "support/fake_app_window.h"
#include "support/recording_log.h"

namespace hostapp {
namespace {

constexpr char kAuthorizationUrl[] = "https://accounts.test/oauth/v2/auth?state=s";
constexpr char kRedirectUri[] = "http://127.0.0.1:4567/callback";
constexpr char kSignInPage[] = "url https://accounts.test/oauth/v2/auth?state=s";
constexpr char kInstructions[] = "page KvInstructions.html";
constexpr char kLoading[] = "page KvLoading.html";
constexpr char kOurPage[] = "keyrona-app:///KvInstructions.html";

// A sign-in component whose answers the test gives when it likes: revocations and sign-ins
// wait until the test ends them.
class ScriptedNerovaAuth final : public session::NerovaAuth {
 public:
  bool signed_in = false;
  std::vector<RevokeCallback> revocations;
  std::vector<TokenCallback> sign_ins;

  void setHavingAppExtensionWithAppGroup(const std::string&) override {}
  void initWithClientID(const session::NerovaAuthConfiguration&) override {}
  void getOAuth2Token(TokenCallback callback) override { callback(std::nullopt, "unused"); }
  void accessTokenRefused(const std::string&) override {}
  bool isUserSignedIn() override { return signed_in; }
  std::optional<util::Json> getDCLInfoForCurrentUser() override { return std::nullopt; }
  std::optional<session::CurrentUser> getCurrentUser() override { return std::nullopt; }
  void revokeAccessToken(RevokeCallback callback) override {
    signed_in = false;
    revocations.push_back(std::move(callback));
  }
  void presentSignIn(session::AuthorizationAgent& agent, TokenCallback callback) override {
    sign_ins.push_back(std::move(callback));
    agent.open(kAuthorizationUrl, kRedirectUri, [](std::string) {});
  }
};

// The main queue: tasks run only when the test says so.
class QueuedTasks final : public platform::TaskPoster {
 public:
  void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void runAll() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
  std::deque<std::function<void()>> tasks;
};

class RecordingHttpClient final : public net::HttpClient {
 public:
  void send(net::HttpRequest request, Completion completion) override {
    requests.push_back(request.url);
    completions.push_back(std::move(completion));
  }
  std::vector<std::string> requests;
  std::vector<Completion> completions;
};

class FakeExtensionPreferences final : public ExtensionPreferences {
 public:
  std::optional<std::string> showPreferencesForExtension(
      const std::optional<std::string>& browser_id) override {
    asked.push_back(browser_id.value_or("(first)"));
    return error;
  }
  std::vector<std::string> asked;
  std::optional<std::string> error;
};

class AppDelegateTest : public ::testing::Test {
 protected:
  void startSignedIn(bool signed_in) {
    auth.signed_in = signed_in;
    delegate.viewController().viewDidLoad();
    delegate.applicationDidFinishLaunching();
  }
  // Signs in through the window: the page's redirect is caught and the sign-in ends well.
  void approveSignIn() {
    ASSERT_EQ(delegate.signInAgent().decideNavigation(std::string(kRedirectUri) + "?code=c"),
              WebViewAuthorizationAgent::Navigation::ignore);
    auth.signed_in = true;
    auth.sign_ins.back()("access-token", std::nullopt);
    main_queue.runAll();
  }
  void message(std::string_view body, std::string_view page = kOurPage) {
    delegate.viewController().didReceiveScriptMessage(page, body);
  }

  ScriptedNerovaAuth auth;
  testing_support::FakeAppWindow window;
  testing_support::RecordingLog log;
  QueuedTasks main_queue;
  RecordingHttpClient http;
  FakeExtensionPreferences preferences;
  std::vector<BrowserEntry> browsers;
  AppDelegate delegate{
      {auth, window, log, main_queue, http, preferences, [this] { return browsers; }}};
};

TEST_F(AppDelegateTest, aSignedOutStartShowsTheSignInPageAfterStartUpHasReturned) {
  startSignedIn(false);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"\n\n applicationDidFinishLaunching :  false",
                                                 "\n\n Loading sign in page"}));
  EXPECT_EQ(window.events, (std::vector<std::string>{kLoading, kLoading, "present"}));
  EXPECT_TRUE(auth.sign_ins.empty());

  main_queue.runAll();
  ASSERT_EQ(auth.sign_ins.size(), 1u);
  EXPECT_EQ(window.shown(), kSignInPage);
}

TEST_F(AppDelegateTest, aSignedInStartPostsUpdateWebViewOnceAfterStartUpHasReturned) {
  startSignedIn(true);
  EXPECT_EQ(log.lines, std::vector<std::string>{"\n\n applicationDidFinishLaunching :  true"});
  EXPECT_EQ(window.shown(), kLoading);
  EXPECT_EQ(main_queue.tasks.size(), 1u);

  main_queue.runAll();
  EXPECT_EQ(window.events, (std::vector<std::string>{kLoading, kInstructions}));
  EXPECT_TRUE(auth.sign_ins.empty());
}

TEST_F(AppDelegateTest, approvingTheSignInShowsTheInstructionsPage) {
  startSignedIn(false);
  main_queue.runAll();
  approveSignIn();
  EXPECT_EQ(window.shown(), kInstructions);
  EXPECT_EQ(http.requests, std::vector<std::string>{std::string(kRedirectUri) + "?code=c"});
  EXPECT_FALSE(log.contains("Error"));
}

TEST_F(AppDelegateTest, aSignInBlockWithATokenAndAnErrorShowsTheInstructionsAndLogsTheError) {
  startSignedIn(false);
  main_queue.runAll();
  auth.sign_ins.back()("access-token", "the profile could not be read");
  main_queue.runAll();
  EXPECT_EQ(window.shown(), kInstructions);
  EXPECT_TRUE(log.contains("Error opening Sign in page : the profile could not be read"));
}

TEST_F(AppDelegateTest, aFailedSignInIsLoggedAndLeavesTheSignInPage) {
  startSignedIn(false);
  main_queue.runAll();
  auth.sign_ins.back()(std::nullopt, "the sign-in timed out");
  main_queue.runAll();
  EXPECT_EQ(window.shown(), kSignInPage);
  EXPECT_TRUE(log.contains("Error opening Sign in page : the sign-in timed out"));

  // The page outlived its sign-in: its answer starts a new one instead of going nowhere.
  EXPECT_EQ(delegate.signInAgent().decideNavigation(std::string(kRedirectUri) + "?code=late"),
            WebViewAuthorizationAgent::Navigation::ignore);
  main_queue.runAll();
  EXPECT_TRUE(http.requests.empty());
  EXPECT_EQ(auth.sign_ins.size(), 2u);
}

TEST_F(AppDelegateTest, theLogoutParameterRevokesAndShowsTheSignInPageWithoutWaiting) {
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "reopen" : "activation");
    ScriptedNerovaAuth signed_in_auth;
    signed_in_auth.signed_in = true;
    testing_support::FakeAppWindow app_window;
    testing_support::RecordingLog app_log;
    QueuedTasks queue;
    AppDelegate app({signed_in_auth, app_window, app_log, queue, http, preferences,
                     [] { return std::vector<BrowserEntry>{}; }});
    reopen ? app.applicationShouldHandleReopen("logout") : app.applicationDidBecomeActive("logout");
    EXPECT_EQ(signed_in_auth.revocations.size(), 1u);
    queue.runAll();
    EXPECT_EQ(app_window.shown(), kSignInPage);
    // The revocation fails afterwards: logged, and the sign-in page stays.
    signed_in_auth.revocations.front()("the accounts server cannot be reached");
    EXPECT_TRUE(app_log.contains("Error revoking access token"));
    EXPECT_EQ(app_window.shown(), kSignInPage);
  }
}

TEST_F(AppDelegateTest, anyOtherParameterChangesNothing) {
  for (const std::optional<std::string>& parameter :
       {std::optional<std::string>(), std::optional<std::string>("Logout"),
        std::optional<std::string>("logout "), std::optional<std::string>("prdt")}) {
    auth.signed_in = true;
    delegate.applicationDidBecomeActive(parameter);
    delegate.applicationShouldHandleReopen(parameter);
    main_queue.runAll();
    EXPECT_TRUE(auth.revocations.empty()) << parameter.value_or("(none)");
  }
  // A reopen only says so and brings the window forward.
  EXPECT_EQ(log.lines.back(), "\n\n applicationShouldHandleReopen :  true");
  EXPECT_EQ(window.events, std::vector<std::string>(4, "present"));
}

TEST_F(AppDelegateTest, aLogoutRightAfterASignedInStartEndsOnTheSignInPage) {
  startSignedIn(true);
  delegate.applicationDidBecomeActive("logout");
  main_queue.runAll();
  EXPECT_EQ(window.shown(), kSignInPage);
  EXPECT_EQ(std::count(window.events.begin(), window.events.end(), kInstructions), 0);
}

TEST_F(AppDelegateTest, theSignInPageAskedForAgainShowsTheOpenSignIn) {
  startSignedIn(false);
  main_queue.runAll();
  delegate.applicationShouldHandleReopen("logout");
  main_queue.runAll();
  EXPECT_EQ(auth.sign_ins.size(), 1u);
  EXPECT_EQ(window.shown(), kSignInPage);
}

TEST_F(AppDelegateTest, signoutFromTheInstructionsPageRevokesAndShowsTheSignInPage) {
  startSignedIn(true);
  main_queue.runAll();
  message(R"({"message":"signout"})");
  ASSERT_EQ(auth.revocations.size(), 1u);
  main_queue.runAll();
  EXPECT_EQ(window.shown(), kSignInPage);
  auth.revocations.front()("revocation refused");
  EXPECT_TRUE(log.contains("Error revoking access token"));
  EXPECT_EQ(window.shown(), kSignInPage);
}

TEST_F(AppDelegateTest, illFormedMessagesAndMessagesFromOtherPagesAreIgnored) {
  startSignedIn(true);
  main_queue.runAll();
  const auto before = window.events;
  for (const std::string_view body :
       {R"({})", R"({"message":1})", R"({"message":"unknown"})", R"("signout")", "not json"}) {
    message(body);
  }
  message(R"({"message":"signout"})", "https://accounts.test/oauth/v2/auth");
  message(R"({"message":"safariPreferences"})", "https://elsewhere.test/");
  main_queue.runAll();
  EXPECT_TRUE(auth.revocations.empty());
  EXPECT_TRUE(preferences.asked.empty());
  EXPECT_EQ(window.events, before);
}

TEST_F(AppDelegateTest, safariPreferencesOpensTheBrowsersExtensionPageAndLogsAFailure) {
  startSignedIn(true);
  main_queue.runAll();
  message(R"({"message":"safariPreferences","browser":"firefox"})");
  EXPECT_FALSE(log.contains("Error occured"));
  preferences.error = "cannot start firefox";
  message(R"({"message":"safariPreferences"})");
  EXPECT_EQ(preferences.asked, (std::vector<std::string>{"firefox", "(first)"}));
  EXPECT_TRUE(log.contains("Error occured"));
  EXPECT_TRUE(log.contains("cannot start firefox"));
}

TEST_F(AppDelegateTest, theInstructionsPageIsToldWhichBrowsersHaveTheHost) {
  BrowserEntry chromium;
  chromium.browser = {.row = install::browserRow("chromium"),
                      .packaging = install::Packaging::package,
                      .location = "/usr/bin/chromium"};
  chromium.manifest = "/m.json";
  chromium.host_version = "keyrona-extension 1.0.0";
  browsers = {chromium};
  delegate.viewController().pageLoaded("keyrona-app:///KvLoading.html");
  delegate.viewController().pageLoaded(kOurPage);
  EXPECT_EQ(window.events,
            std::vector<std::string>{
                "script window.KvInstructions && KvInstructions.showBrowsers("
                R"([{"id":"chromium","name":"Chromium","packaging":"package",)"
                R"("location":"/usr/bin/chromium","manifest":"/m.json","ready":true,)"
                R"("problem":null,"detail":"","note":"","fix":"",)"
                R"("hostVersion":"keyrona-extension 1.0.0"}]);)"});
}

}  // namespace
}  // namespace hostapp
