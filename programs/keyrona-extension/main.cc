// keyrona-extension: the native side of the browser extension. The browser starts it as a
// native-messaging host; stdin and stdout carry the browser bridge, logs go to stderr.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extension/core/browser_events.h"
#include "extension/extension_components.h"
#include "install/browser_table.h"
#include "install/caller_check.h"
#include "install/manifest_installer.h"
#include "keyrona_version.h"
#include "net/curl_http_client.h"
#include "platform/asio_timer_maker.h"
#include "platform/bridge.h"
#include "platform/bridge_browser.h"
#include "platform/desktop_pasteboard.h"
#include "platform/fd_stream.h"
#include "platform/host_app_launcher.h"
#include "platform/log.h"
#include "platform/main_loop.h"
#include "platform/sdbus_desktop_lock_monitor.h"
#include "platform/system_reachability.h"
#include "session/oauth_client.h"
#include "session/server_environment.h"
#include "session/user_session.h"
#include "store/data_directory.h"

namespace {

// The extension's identifier: the host app's followed by ".safariExtension".
constexpr std::string_view kProgramIdentifier = "com.nerova.keyrona.mac.safariExtension";
constexpr std::string_view kMaxFrameFlag = "--max-incoming-frame=";

// The browser passes its own arguments (the extension's origin, a manifest path); only our
// flags are read, the rest is ignored.
std::size_t incomingFrameCap(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kMaxFrameFlag)) {
      const auto value = std::strtoull(arg.substr(kMaxFrameFlag.size()).data(), nullptr, 10);
      if (value > 0) {
        return static_cast<std::size_t>(value);
      }
    }
  }
  return platform::kDefaultIncomingFrameCap;
}

// `--install-manifest` and `--uninstall-manifest`: carry out the command for this executable
// and report each file on stderr. Returns the exit status.
int carryOut(const install::ManifestCommand& command) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto outcome = install::carryOutManifestCommand(
      command, install::BrowserLookup::fromProcessEnvironment(), self, ::geteuid() == 0);
  platform::StderrLog log;
  for (const auto& line : outcome.lines) {
    log.line("keyrona-extension: " + line);
  }
  return outcome.failed ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "keyrona-extension " << kKeyronaVersion << std::endl;
    return EXIT_SUCCESS;
  }
  const auto command = install::parseManifestCommand(args);
  if (!command) {
    platform::StderrLog().line("keyrona-extension: " + command.error() + "\n" +
                               std::string(install::manifestCommandUsage()));
    return 2;
  }
  if (command.value()) {
    return carryOut(*command.value());
  }

  // The browser names the extension that started the host; another extension than ours is
  // refused before a frame is read or written.
  const auto caller = install::Caller::fromArguments(args);
  if (caller.kind != install::Caller::Kind::none) {
    std::error_code no_path;
    if (!install::mayServe(caller, install::BrowserLookup::fromProcessEnvironment(),
                           std::filesystem::read_symlink("/proc/self/exe", no_path))) {
      platform::StderrLog().line(install::refusedCallerLine(caller));
      return EXIT_FAILURE;
    }
  }

  // stdout is the bridge: keep a private descriptor for it and point fd 1 at stderr, so
  // nothing this program or a library prints can corrupt a frame.
  const int bridge_out = ::dup(STDOUT_FILENO);
  if (bridge_out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    return EXIT_FAILURE;
  }
  ::signal(SIGPIPE, SIG_IGN);

  platform::StderrLog log;
  platform::MainLoop loop;
  platform::FdFrameSink sink(bridge_out, log);
  platform::Bridge bridge(sink, log, incomingFrameCap(argc, argv));
  bridge.sendHello(kKeyronaVersion);

  const auto data_directory =
      store::dataDirectoryFromEnvironment([](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      });
  if (!data_directory) {
    // The store cannot open without one; its first use reports that and stops the program.
    log.line("No data directory: set KEYRONA_DATA_DIR, XDG_DATA_HOME or HOME");
  }

  const auto environment = session::ServerEnvironment::fromProcessEnvironment();
  net::CurlHttpClient http(loop, log, {.extra_ca_file = environment.ca_file});
  platform::AsioTimerMaker timers(loop);
  session::OAuthClient auth({.loop = loop,
                             .http = http,
                             .timers = timers,
                             .log = log,
                             .clock = [] { return std::chrono::system_clock::now(); }},
                            {.accounts_url = environment.accounts_url,
                             .app_group_dir = environment.app_group_dir,
                             .config_home = environment.config_home});
  session::UserSession user_session(
      auth, session::UserSession::runningProgram(std::string(kProgramIdentifier)));
  platform::SystemReachability reachability(environment.network);

  std::error_code no_path;
  platform::SpawnHostAppLauncher host_app(
      platform::SpawnHostAppLauncher::hostAppPath(
          std::getenv("KEYRONA_HOST_APP"),
          std::filesystem::read_symlink("/proc/self/exe", no_path)),
      log);

  const auto pasteboard = platform::makeDesktopPasteboard(log);

  platform::BridgeBrowser browser(bridge);
  extension::ExtensionComponents components(
      browser, log, data_directory.value_or(""),
      {.user_session = user_session,
       .http = http,
       .reachability = reachability,
       .api_base_url = environment.api_base_url,
       .web_app_url = environment.web_app_url},
      {.main_loop = loop, .host_app = host_app, .timers = timers, .pasteboard = *pasteboard});
  extension::BrowserEvents events(components.handler(), bridge, browser, log);

  // The vault locks with the desktop: when the screen locks or the machine goes to sleep.
  const char* session_id = std::getenv("XDG_SESSION_ID");
  platform::SdBusDesktopLockMonitor desktop_lock(loop, log,
                                                 session_id != nullptr ? session_id : "");
  desktop_lock.start([&components, &log](platform::DesktopLockMonitor::Event event) {
    if (!components.session().isUnlocked()) {
      return;
    }
    log.line(event == platform::DesktopLockMonitor::Event::screenLocked
                 ? "The screen locked: locking the vault"
                 : "The computer is going to sleep: locking the vault");
    components.sessionLock().lockOnInactivity();
  });
  bridge.setListener(&events);

  auto keep_alive = loop.keepAlive();
  platform::FdReader reader(
      STDIN_FILENO, loop, [&bridge](std::string bytes) { bridge.receive(bytes); },
      [&] {
        bridge.endOfInput();
        keep_alive.reset();
        loop.stop();
      });
  loop.run();
  return EXIT_SUCCESS;
}
