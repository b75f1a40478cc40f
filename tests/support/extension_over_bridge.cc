/*
 * Starts the programs under test with an environment of their own. environment points keyrona and
 * keyrona-extension at directories under the fixture's temporary directory and an empty display,
 * and adds the devserver's URLs and CA only once a server is started. signIn runs "keyrona signin
 * --headless" to completion and fails the test on a nonzero exit. startHost runs keyrona-extension
 * behind a BridgeClient with its stderr captured.
 */
#include "support/extension_over_bridge.h"

#include <unistd.h>

#include "console/host_process.h"

namespace testing_support {

ExtensionOverBridge::Environment ExtensionOverBridge::environment(
    const std::string& network) const {
  // Empty DISPLAY and WAYLAND_DISPLAY keep the programs off any graphical session.
  Environment environment = {{"KEYRONA_APP_GROUP_DIR", (temp_.path() / "group").string()},
                             {"KEYRONA_DATA_DIR", dataDir().string()},
                             {"KEYRONA_HOST_APP", hostAppPath().string()},
                             {"KEYRONA_NETWORK", network},
                             {"DISPLAY", ""},
                             {"WAYLAND_DISPLAY", ""},
                             // Never the machine's own login sessions.
                             {"DBUS_SYSTEM_BUS_ADDRESS", system_bus_address_},
                             {"XDG_SESSION_ID", session_id_}};
  // Without a started server, as in the settings test, the programs get no API, accounts or CA
  // setting.
  if (server_) {
    environment.insert(environment.end(), {{"KEYRONA_API_BASE_URL", server_->baseUrl()},
                                           {"KEYRONA_ACCOUNTS_URL", server_->baseUrl()},
                                           {"KEYRONA_CA_FILE", server_->caFile().string()}});
  }
  return environment;
}

void ExtensionOverBridge::signIn() {
  auto keyrona = console::HostProcess::start({.program = KEYRONA_PATH,
                                              .arguments = {"signin", "--headless"},
                                              .environment = environment()});
  ASSERT_TRUE(keyrona) << keyrona.error();
  // Stdout is drained until end of file before the wait, so the child cannot block on a full pipe.
  keyrona->closeInput();
  char buffer[512];
  while (::read(keyrona->stdoutFd(), buffer, sizeof buffer) > 0) {
  }
  ASSERT_EQ(keyrona->wait(), 0);
}

std::unique_ptr<console::BridgeClient> ExtensionOverBridge::startHost(
    std::vector<std::string> arguments, const std::string& network) {
  console::BridgeClient::Options options;
  options.host = {.program = KEYRONA_EXTENSION_PATH,
                  .arguments = std::move(arguments),
                  .environment = environment(network),
                  .capture_stderr = true};
  std::string error;
  auto client = console::BridgeClient::start(std::move(options), error);
  // EXPECT rather than ASSERT, because this function returns a value; callers check the result
  // with ASSERT_TRUE.
  EXPECT_TRUE(client) << error;
  return client;
}

}  // namespace testing_support
