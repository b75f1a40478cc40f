#include "install/browser_table.h"

#include <algorithm>
#include <cstdlib>

namespace install {
namespace {

using platform::ManifestBrowser;

constexpr std::string_view kChromiumFolder = "NativeMessagingHosts";
constexpr std::string_view kChromeExtensions =
    "chrome://extensions/?id=oikbdnggmojidepjacclmbffljdfcoii";

// Sources: developer.chrome.com "Native messaging" (Chromium and Chrome), MDN "Native
// manifests" (Firefox), Microsoft Edge's native-messaging guide; the other rows follow each
// browser's own profile folder. Where the system-wide folder of a Chromium-based browser is
// in doubt (Brave, Vivaldi), `--install-manifest all --system` also writes Chromium's and
// Chrome's, which they have been reported to read.
constexpr std::array<BrowserRow, 6> kBrowsers = {{
    {.id = "chromium",
     .name = "Chromium",
     .family = ManifestBrowser::chromium,
     .programs = {"chromium", "chromium-browser", ""},
     .profile = "chromium",
     .manifest_folder = kChromiumFolder,
     .system_folder = "/etc/chromium/native-messaging-hosts",
     .flatpak_app = "org.chromium.Chromium",
     .flatpak_folder = "config/chromium/NativeMessagingHosts",
     .snap = "chromium",
     .snap_support = SnapSupport::cannot,
     .extensions_page = kChromeExtensions},
    {.id = "chrome",
     .name = "Google Chrome",
     .family = ManifestBrowser::chromium,
     .programs = {"google-chrome", "google-chrome-stable", ""},
     .profile = "google-chrome",
     .manifest_folder = kChromiumFolder,
     .system_folder = "/etc/opt/chrome/native-messaging-hosts",
     .flatpak_app = "com.google.Chrome",
     .flatpak_folder = "config/google-chrome/NativeMessagingHosts",
     .snap = "",
     .snap_support = SnapSupport::none,
     .extensions_page = kChromeExtensions},
    {.id = "brave",
     .name = "Brave",
     .family = ManifestBrowser::chromium,
     .programs = {"brave-browser", "brave", ""},
     .profile = "BraveSoftware/Brave-Browser",
     .manifest_folder = kChromiumFolder,
     .system_folder = "/etc/opt/brave/native-messaging-hosts",
     .flatpak_app = "com.brave.Browser",
     .flatpak_folder = "config/BraveSoftware/Brave-Browser/NativeMessagingHosts",
     .snap = "brave",
     .snap_support = SnapSupport::cannot,
     .extensions_page = kChromeExtensions},
    {.id = "vivaldi",
     .name = "Vivaldi",
     .family = ManifestBrowser::chromium,
     .programs = {"vivaldi", "vivaldi-stable", ""},
     .profile = "vivaldi",
     .manifest_folder = kChromiumFolder,
     .system_folder = "/etc/opt/vivaldi/native-messaging-hosts",
     .flatpak_app = "com.vivaldi.Vivaldi",
     .flatpak_folder = "config/vivaldi/NativeMessagingHosts",
     .snap = "",
     .snap_support = SnapSupport::none,
     .extensions_page = kChromeExtensions},
    {.id = "edge",
     .name = "Microsoft Edge",
     .family = ManifestBrowser::chromium,
     .programs = {"microsoft-edge", "microsoft-edge-stable", ""},
     .profile = "microsoft-edge",
     .manifest_folder = kChromiumFolder,
     .system_folder = "/etc/opt/edge/native-messaging-hosts",
     .flatpak_app = "com.microsoft.Edge",
     .flatpak_folder = "config/microsoft-edge/NativeMessagingHosts",
     .snap = "",
     .snap_support = SnapSupport::none,
     .extensions_page = kChromeExtensions},
    // The Firefox forks that keep Firefox's "~/.mozilla" (Floorp, the ESR) share this row.
    {.id = "firefox",
     .name = "Firefox",
     .family = ManifestBrowser::firefox,
     .programs = {"firefox", "firefox-esr", "floorp"},
     .profile = ".mozilla",
     .manifest_folder = "native-messaging-hosts",
     .system_folder = "/usr/lib/mozilla/native-messaging-hosts",
     .flatpak_app = "org.mozilla.firefox",
     .flatpak_folder = ".mozilla/native-messaging-hosts",
     .snap = "firefox",
     .snap_support = SnapSupport::portal,
     .extensions_page = "about:addons"},
}};

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::span<const BrowserRow> browserTable() {
  return kBrowsers;
}

const BrowserRow* browserRow(std::string_view id) {
  const auto row = std::find_if(kBrowsers.begin(), kBrowsers.end(),
                                [id](const BrowserRow& r) { return r.id == id; });
  return row != kBrowsers.end() ? &*row : nullptr;
}

BrowserLookup BrowserLookup::fromProcessEnvironment() {
  BrowserLookup lookup{
      .user = {.home = variable("HOME"), .xdg_config_home = variable("XDG_CONFIG_HOME")},
      .search_path = variable("PATH")};
  if (const auto root = variable("KEYRONA_SYSTEM_ROOT"); !root.empty()) {
    lookup.root = root;
  }
  return lookup;
}

std::optional<std::filesystem::path> userProfileFolder(const BrowserRow& row,
                                                       const platform::UserDirectories& user) {
  if (row.family == ManifestBrowser::chromium) {
    // Chromium-based browsers follow the XDG base directories, where an empty or relative
    // $XDG_CONFIG_HOME counts as unset.
    if (!user.xdg_config_home.empty() && user.xdg_config_home.front() == '/') {
      return std::filesystem::path(user.xdg_config_home) / row.profile;
    }
    if (user.home.empty()) {
      return std::nullopt;
    }
    return std::filesystem::path(user.home) / ".config" / row.profile;
  }
  if (user.home.empty()) {
    return std::nullopt;
  }
  return std::filesystem::path(user.home) / row.profile;
}

std::optional<std::filesystem::path> userManifestFolder(const BrowserRow& row,
                                                        const platform::UserDirectories& user) {
  auto profile = userProfileFolder(row, user);
  if (!profile) {
    return std::nullopt;
  }
  return *profile / row.manifest_folder;
}

std::filesystem::path systemManifestFolder(const BrowserRow& row,
                                           const std::filesystem::path& root) {
  return underRoot(root, row.system_folder);
}

std::optional<std::filesystem::path> flatpakManifestFolder(const BrowserRow& row,
                                                           const platform::UserDirectories& user) {
  if (user.home.empty()) {
    return std::nullopt;
  }
  return std::filesystem::path(user.home) / ".var/app" / row.flatpak_app / row.flatpak_folder;
}

std::filesystem::path manifestFolderIn(platform::ManifestBrowser family,
                                       const std::filesystem::path& user_data_dir) {
  return user_data_dir /
         (family == ManifestBrowser::chromium ? kChromiumFolder : "native-messaging-hosts");
}

std::filesystem::path manifestFileIn(const std::filesystem::path& folder) {
  return folder / (std::string(platform::NativeHostManifest::kHostName) + ".json");
}

std::filesystem::path underRoot(const std::filesystem::path& root, std::string_view name) {
  return root / std::filesystem::path(name).relative_path();
}

}  // namespace install
