#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace platform {

// The browsers whose native-messaging host manifests differ: Chromium and Chrome name the
// extensions allowed to start the host by origin, Firefox by extension id.
enum class ManifestBrowser { chromium, firefox };

// Where the current user's settings live, as the environment says.
struct UserDirectories {
  std::string home;             // $HOME
  std::string xdg_config_home;  // $XDG_CONFIG_HOME, empty when unset
};

// The native-messaging host manifest that lets Keyrona's extension, and no other, start
// keyrona-extension: without it any extension that knew the host's name could connect and be
// handed the vault's keys. Where each browser looks for it: install/browser_table.h.
class NativeHostManifest {
 public:
  static constexpr std::string_view kHostName = "com.nerova.keyrona";
  // Fixed by the public key in browser/manifest.json.
  static constexpr std::string_view kChromiumExtensionId = "oikbdnggmojidepjacclmbffljdfcoii";
  static constexpr std::string_view kFirefoxExtensionId = "keyrona@nerova.com";

  // `host_path` is the absolute path of the keyrona-extension to start; an empty
  // `extension_id` stands for Keyrona's own.
  NativeHostManifest(ManifestBrowser browser, std::string extension_id,
                     std::filesystem::path host_path);

  // What is wrong with the extension id or the host path, if anything.
  std::optional<std::string> problem() const;

  util::Json document() const;

  // The key under which a manifest for `browser` lists the extensions allowed to start the
  // host: "allowed_origins" or "allowed_extensions".
  static std::string_view allowedKey(ManifestBrowser browser);
  // How that list names the extension `extension_id`: Chromium by its origin
  // ("chrome-extension://ID/", the final slash included), Firefox by the id itself.
  static std::string allowedEntry(ManifestBrowser browser, std::string_view extension_id);
  // Keyrona's own extension id for `browser`.
  static std::string_view ownExtensionId(ManifestBrowser browser);

 private:
  ManifestBrowser browser_;
  std::string extension_id_;
  std::filesystem::path host_path_;
};

}  // namespace platform
