#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/native_host_manifest.h"

namespace install {

// What a Snap of a browser can do with a native-messaging host outside its sandbox.
enum class SnapSupport {
  none,    // the browser has no Snap
  portal,  // it asks the desktop's WebExtensions portal, which reads the usual folders
  cannot,  // it cannot start a program outside the Snap at all
};

// One browser that Keyrona's host can be installed for: the folders where it reads
// native-messaging host manifests (for one user and system-wide), and how to find it. The
// table of these rows is the one place that knows them; docs/browser.md shows it.
struct BrowserRow {
  std::string_view id;    // the name on the command line: "chrome"
  std::string_view name;  // "Google Chrome"
  platform::ManifestBrowser family;
  // Its program's names on the search path; empty names are unused.
  std::array<std::string_view, 3> programs;
  // The user's profile folder: under $XDG_CONFIG_HOME (~/.config) for the Chromium family,
  // under $HOME for Firefox.
  std::string_view profile;
  // The manifest folder inside the profile folder.
  std::string_view manifest_folder;
  // The system-wide manifest folder (absolute).
  std::string_view system_folder;
  // The Flatpak's application id and its manifest folder inside ~/.var/app/<id>.
  std::string_view flatpak_app;
  std::string_view flatpak_folder;
  std::string_view snap;  // the Snap's name; empty when there is none
  SnapSupport snap_support;
  // The browser's page of installed extensions, ours selected where the browser allows it.
  std::string_view extensions_page;
};

// Every browser we know, in the order reports list them.
std::span<const BrowserRow> browserTable();
// The row called `id` ("chromium" ... "firefox").
const BrowserRow* browserRow(std::string_view id);

// Where to look: the user's folders, the program search path, and the root under which the
// system-wide folders live ("/"; tests give a folder of their own so they never touch /etc).
struct BrowserLookup {
  platform::UserDirectories user;
  std::string search_path;
  std::filesystem::path root = "/";

  // From $HOME, $XDG_CONFIG_HOME, $PATH and, for tests, $KEYRONA_SYSTEM_ROOT.
  static BrowserLookup fromProcessEnvironment();
};

// The user's profile folder of `row`; nothing when $HOME (and, for the Chromium family,
// $XDG_CONFIG_HOME) is unset.
std::optional<std::filesystem::path> userProfileFolder(const BrowserRow& row,
                                                       const platform::UserDirectories& user);
// The folder where `row` reads the user's manifests.
std::optional<std::filesystem::path> userManifestFolder(const BrowserRow& row,
                                                        const platform::UserDirectories& user);
// The folder where `row` reads manifests for every user, under `root`.
std::filesystem::path systemManifestFolder(const BrowserRow& row,
                                           const std::filesystem::path& root);
// The manifest folder of `row`'s Flatpak for the user; nothing when $HOME is unset.
std::optional<std::filesystem::path> flatpakManifestFolder(const BrowserRow& row,
                                                           const platform::UserDirectories& user);
// `--user-data-dir DIR`: the manifest folder inside a profile folder of the browser family.
std::filesystem::path manifestFolderIn(platform::ManifestBrowser family,
                                       const std::filesystem::path& user_data_dir);

// "<folder>/com.nerova.keyrona.json".
std::filesystem::path manifestFileIn(const std::filesystem::path& folder);

// `name` under `root` ("/etc/x" under "/tmp/r" is "/tmp/r/etc/x").
std::filesystem::path underRoot(const std::filesystem::path& root, std::string_view name);

}  // namespace install
