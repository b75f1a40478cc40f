#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostapp/browser_report.h"
#include "hostapp/extension_preferences.h"
#include "net/http_client.h"
#include "platform/log.h"
#include "platform/main_loop.h"
#include "session/nerova_auth.h"

namespace hostapp {

// The host app on GTK 4 and WebKitGTK: one window holding one web view, driven by
// AppDelegate. The application is single-instance on the session bus: a later start hands its
// command line to the running instance (as a reopen, e.g. "keyrona --logout") and ends. Without
// a session bus it runs as one instance of its own. The program's main loop runs inside GTK's.
class GtkHostApp {
 public:
  // The application's identifier on the session bus.
  static constexpr std::string_view kApplicationId = "com.nerova.keyrona.mac";

  struct Services {
    session::NerovaAuth& auth;
    platform::MainLoop& loop;
    platform::Log& log;
    net::HttpClient& http;
    ExtensionPreferences& preferences;
    std::function<std::vector<BrowserEntry>()> find_browsers;
    // Trusted for the accounts server's pages besides the system's CAs (KEYRONA_CA_FILE).
    std::optional<std::filesystem::path> extra_ca_file;
  };

  explicit GtkHostApp(Services services);
  ~GtkHostApp();
  GtkHostApp(const GtkHostApp&) = delete;
  GtkHostApp& operator=(const GtkHostApp&) = delete;

  // Runs until the window is closed, or, when another instance runs, until that one has taken
  // `args` (the program's arguments, its name first). The exit status.
  int run(const std::vector<std::string>& args);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hostapp
