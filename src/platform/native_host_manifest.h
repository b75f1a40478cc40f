#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace platform {

// The browsers whose native-messaging host manifests differ: Chromium and Chrome name the
// extensions allowed to start the host by origin, Firefox by extension id.
enum class ManifestBrowser { chromium, firefox };

// `keyrona-extension --install-manifest chromium|firefox [--extension-id ID]
// [--user-data-dir DIR]`, read from the command line.
struct InstallCommand {
  ManifestBrowser browser = ManifestBrowser::chromium;
  std::string extension_id;             // empty: Keyrona's own extension
  std::filesystem::path user_data_dir;  // empty: the browser's default for the current user
};

// Reads `args` (the arguments after the program name). Nothing when they do not ask for an
// install, so the program runs as the bridge; fails with a usage message when they ask for one
// wrongly.
util::Result<std::optional<InstallCommand>> parseInstallCommand(
    std::span<const std::string_view> args);

// Where the current user's settings live, as the environment says.
struct UserDirectories {
  std::string home;             // $HOME
  std::string xdg_config_home;  // $XDG_CONFIG_HOME, empty when unset
};

// The native-messaging host manifest that lets Keyrona's extension, and no other, start
// keyrona-extension: without it any extension that knew the host's name could connect and be
// handed the vault's keys. See docs/browser.md for where each browser looks for it.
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

  // The folder where `browser` looks for host manifests of the current user; a
  // `user_data_dir` replaces Chromium's profile folder or Firefox's "~/.mozilla".
  static std::optional<std::filesystem::path> directory(ManifestBrowser browser,
                                                        const std::filesystem::path& user_data_dir,
                                                        const UserDirectories& user);

  // Writes "<kHostName>.json" into `directory`, creating it when missing; an existing
  // manifest is replaced whole (written beside it, then renamed). The file written, or why it
  // could not be.
  util::Result<std::filesystem::path> writeTo(const std::filesystem::path& directory) const;

 private:
  ManifestBrowser browser_;
  std::string extension_id_;
  std::filesystem::path host_path_;
};

// Carries out `command` for the keyrona-extension at `host_path`: the manifest file written, or
// why it could not be.
util::Result<std::filesystem::path> installNativeHostManifest(
    const InstallCommand& command, const std::filesystem::path& host_path,
    const UserDirectories& user);

}  // namespace platform
