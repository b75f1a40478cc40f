// keyrona: the host application's command line. Signs the user in to the accounts server,
// signs them out, and shows who is signed in. The sign-in is shared with keyrona-extension
// through the app-group directory. Results go to stdout, log lines to stderr; neither ever
// shows a token.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/curl_http_client.h"
#include "platform/asio_timer_maker.h"
#include "platform/log.h"
#include "platform/main_loop.h"
#include "platform/process_hardening.h"
#include "session/headless_agent.h"
#include "session/oauth_client.h"
#include "session/server_environment.h"
#include "session/system_browser_agent.h"
#include "session/user_session.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kProgramIdentifier = "com.nerova.keyrona.mac";
constexpr auto kSignInTimeout = 10min;
constexpr auto kRequestWait = 5min;

constexpr std::string_view kUsage =
    "usage: keyrona signin [--headless]   sign in (in the browser, or without a person when the\n"
    "                                     accounts server approves by itself)\n"
    "       keyrona signout               sign out and revoke the sign-in\n"
    "       keyrona status                show who is signed in (exit status 1: no one)\n";

// The program's object graph.
struct Program {
  Program()
      : environment(session::ServerEnvironment::fromProcessEnvironment()),
        http(loop, log, {.extra_ca_file = environment.ca_file}),
        timers(loop),
        auth({.loop = loop,
              .http = http,
              .timers = timers,
              .log = log,
              .clock = [] { return std::chrono::system_clock::now(); }},
             {.accounts_url = environment.accounts_url,
              .app_group_dir = environment.app_group_dir,
              .config_home = environment.config_home,
              .sign_in_timeout = kSignInTimeout}),
        user_session(auth, session::UserSession::runningProgram(std::string(kProgramIdentifier))) {}

  platform::StderrLog log;
  platform::MainLoop loop;
  session::ServerEnvironment environment;
  net::CurlHttpClient http;
  platform::AsioTimerMaker timers;
  session::OAuthClient auth;
  session::UserSession user_session;
};

int signIn(Program& program, bool headless) {
  session::HeadlessAgent headless_agent(program.http);
  session::SystemBrowserAgent browser_agent(
      [](const std::string& text) { std::cout << text << std::endl; });
  session::AuthorizationAgent& agent =
      headless ? static_cast<session::AuthorizationAgent&>(headless_agent) : browser_agent;

  bool done = false;
  bool signed_in = false;
  program.user_session.auth().presentSignIn(
      agent, [&](std::optional<std::string> token, std::optional<std::string> error) {
        done = true;
        signed_in = token.has_value();
        if (error) {
          program.log.line("Error opening Sign in page : " + *error);
        }
      });
  if (!program.loop.runUntil([&] { return done; }, kSignInTimeout + 1min) || !signed_in) {
    return EXIT_FAILURE;
  }
  const auto user = program.auth.getCurrentUser();
  std::cout << "Signed in as " << (user && user->email ? *user->email : "(unknown)") << "."
            << std::endl;
  return EXIT_SUCCESS;
}

int signOut(Program& program) {
  bool done = false;
  program.user_session.auth().revokeAccessToken([&](std::optional<std::string> error) {
    done = true;
    if (error) {
      program.log.line("Error revoking access token");
      program.log.line("keyrona: " + *error);
    }
  });
  program.loop.runUntil([&] { return done; }, kRequestWait);
  if (program.auth.isUserSignedIn()) {
    program.log.line("keyrona: the sign-in could not be removed");
    return EXIT_FAILURE;
  }
  std::cout << "Signed out." << std::endl;
  return EXIT_SUCCESS;
}

int status(Program& program) {
  auto& auth = program.user_session.auth();
  if (!auth.isUserSignedIn()) {
    std::cout << "Not signed in." << std::endl;
    return EXIT_FAILURE;
  }
  const auto user = auth.getCurrentUser();
  const auto info = auth.getDCLInfoForCurrentUser();
  const auto or_unknown = [](const std::optional<std::string>& value) {
    return value.value_or("(unknown)");
  };
  std::optional<std::string> location;
  if (info && info->contains("location") && (*info)["location"].is_string()) {
    location = (*info)["location"].get<std::string>();
  }
  std::cout << "Signed in.\n"
            << "E-mail: " << or_unknown(user ? user->email : std::nullopt) << "\n"
            << "Name: " << or_unknown(user ? user->name : std::nullopt) << "\n"
            << "Data centre: " << or_unknown(location) << std::endl;
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  // It handles the sign-in's tokens: no core file, no debugger.
  if (const auto failure = platform::refuseCoreDumpsAndTracing()) {
    platform::StderrLog().line("keyrona: " + *failure);
  }
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : EXIT_SUCCESS;
  }
  const std::string_view command = args[0];
  const bool headless = args.size() == 2 && args[1] == "--headless";
  if (!((command == "signin" && (args.size() == 1 || headless)) ||
        ((command == "signout" || command == "status") && args.size() == 1))) {
    std::cerr << kUsage;
    return 2;
  }
  Program program;
  if (command == "signin") {
    return signIn(program, headless);
  }
  if (command == "signout") {
    return signOut(program);
  }
  return status(program);
}
