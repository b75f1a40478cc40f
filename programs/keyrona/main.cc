// keyrona: the host application. Without a command it opens its window, where the user signs
// in and learns how to turn the extension on; "keyrona --logout" is how keyrona-extension
// hands a signed-out user over to it. Its commands sign the user in to the accounts server,
// sign them out, and show who is signed in. The sign-in is shared with keyrona-extension
// through the app-group directory. Results go to stdout, log lines to stderr; neither ever
// shows a token.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostapp/browser_extension_pages.h"
#include "hostapp/browser_report.h"
#include "hostapp/detached_program.h"
#include "hostapp/gtk_host_app.h"
#include "hostapp/hand_over_request.h"
#include "install/doctor.h"
#include "keyrona_version.h"
#include "net/curl_http_client.h"
#include "platform/asio_timer_maker.h"
#include "platform/log.h"
#include "platform/main_loop.h"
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
    "       keyrona status                show who is signed in (exit status 1: no one)\n"
    "       keyrona doctor [--json]       check each browser found for Keyrona's host; how to\n"
    "                                     fix what is wrong (exit status 1: not all ready)\n"
    "       keyrona --version             show the version\n"
    "       keyrona                       open the window: sign in, and how to turn the\n"
    "                                     extension on\n"
    "       keyrona --logout              sign out and show the sign-in page (the running\n"
    "                                     window takes it when there is one)\n";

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

// The keyrona-extension installed beside this program, or the one on the search path.
std::filesystem::path hostProgram() {
  std::error_code no_path;
  const auto own_executable = std::filesystem::read_symlink("/proc/self/exe", no_path);
  const auto beside = own_executable.parent_path() / "keyrona-extension";
  if (!own_executable.empty() && std::filesystem::exists(beside, no_path)) {
    return beside;
  }
  const char* path = std::getenv("PATH");
  return install::findProgram("keyrona-extension", path != nullptr ? path : "");
}

install::DoctorOptions doctorOptions() {
  return {.host_path = hostProgram(), .running_as_root = ::geteuid() == 0};
}

// `keyrona doctor [--json]`: the report on stdout; 0 only when every browser found is ready.
int doctor(bool json) {
  const auto findings =
      install::examineBrowsers(install::BrowserLookup::fromProcessEnvironment(), doctorOptions());
  if (json) {
    std::cout << install::doctorJson(findings).dump(2) << std::endl;
  } else {
    std::cout << install::doctorText(findings) << std::flush;
  }
  return install::everyBrowserReady(findings) ? EXIT_SUCCESS : EXIT_FAILURE;
}

int openWindow(Program& program, int argc, char** argv) {
  const auto lookup = install::BrowserLookup::fromProcessEnvironment();
  const auto options = doctorOptions();
  const auto find_browsers = [lookup, options] {
    return install::examineBrowsers(lookup, options);
  };
  hostapp::BrowserExtensionPages preferences(find_browsers, options.host_path, lookup.user,
                                             &hostapp::startDetachedProgram);
  std::optional<std::filesystem::path> extra_ca_file;
  if (program.environment.ca_file) {
    extra_ca_file = *program.environment.ca_file;
  }
  hostapp::GtkHostApp app({.auth = program.user_session.auth(),
                           .loop = program.loop,
                           .log = program.log,
                           .http = program.http,
                           .preferences = preferences,
                           .find_browsers = find_browsers,
                           .extra_ca_file = extra_ca_file});
  return app.run(std::vector<std::string>(argv, argv + argc));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "keyrona " << kKeyronaVersion << std::endl;
    return EXIT_SUCCESS;
  }
  if (!args.empty() && args[0] == "doctor") {
    if (args.size() > 2 || (args.size() == 2 && args[1] != "--json")) {
      std::cerr << kUsage;
      return 2;
    }
    return doctor(args.size() == 2);
  }
  if (hostapp::windowStartOf(args)) {
    Program program;
    return openWindow(program, argc, argv);
  }
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return EXIT_SUCCESS;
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
