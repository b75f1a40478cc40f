#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/bridge_client.h"
#include "support/dev_server_fixture.h"

namespace testing_support {

// The real keyrona-extension over the browser bridge, as the browser runs it, with its data,
// sign-in and host-app paths in the test's temporary directory. After startServer() the
// programs talk to the stand-in server; after signIn() a user is signed in for them.
class ExtensionOverBridge : public DevServerFixture {
 protected:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // What the programs run with: the private directories, no graphical session, the network
  // override `network`, and the stand-in server's addresses once it runs.
  Environment environment(const std::string& network = "online") const;

  // `keyrona signin --headless`, as a user signs in before using the extension.
  void signIn();

  // keyrona-extension with `arguments`, its stderr captured; nothing (and a failure) when it
  // did not start.
  std::unique_ptr<console::BridgeClient> startHost(std::vector<std::string> arguments = {},
                                                   const std::string& network = "online");

  std::filesystem::path dataDir() const { return temp_.path() / "data"; }

  // The system bus the programs listen on for the desktop's lock, and their login session.
  std::string system_bus_address_ = "unix:path=/nonexistent/system_bus_socket";
  std::string session_id_;
  // Where KEYRONA_HOST_APP points; nothing is there until the test puts a program there.
  std::filesystem::path hostAppPath() const { return temp_.path() / "keyrona-host-app"; }
};

}  // namespace testing_support
