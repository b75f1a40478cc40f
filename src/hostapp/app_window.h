#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostapp {

// Our own pages, shipped with the program.
inline constexpr std::string_view kLoadingPage = "KvLoading.html";
inline constexpr std::string_view kInstructionsPage = "KvInstructions.html";
// Our pages' addresses: the program serves this scheme itself, from its resources, and no
// other site may link to it.
inline constexpr std::string_view kPageScheme = "keyrona-app";
inline constexpr std::string_view kPageBaseUri = "keyrona-app:///";

// The name of our page at `uri` ("KvInstructions.html"), without query or fragment; nothing
// for any other address, the accounts server's pages included.
std::optional<std::string> ourPageAt(std::string_view uri);

// The host app's one window and the web view that fills it, as the app's logic drives them.
// Main thread only.
class AppWindow {
 public:
  virtual ~AppWindow() = default;

  // Loads our page `name`. False, and nothing is loaded, when there is no such page.
  virtual bool loadPage(std::string_view name) = 0;
  // Loads a page from elsewhere (the accounts server's sign-in page).
  virtual void loadUrl(const std::string& url) = 0;
  // Runs `script` in the page shown now.
  virtual void runScript(const std::string& script) = 0;
  // Shows the window and brings it to the front.
  virtual void present() = 0;
};

}  // namespace hostapp
