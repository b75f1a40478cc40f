#include "install/browser_table.h"

#include <gtest/gtest.h>

#include <string>

namespace install {
namespace {

const platform::UserDirectories kUser{.home = "/home/u", .xdg_config_home = ""};
const platform::UserDirectories kXdgUser{.home = "/home/u", .xdg_config_home = "/cfg"};

std::string text(const std::optional<std::filesystem::path>& path) {
  return path ? path->string() : "(none)";
}

// One row per browser: the folders it reads for one user (with and without $XDG_CONFIG_HOME),
// for every user (under a test's root, never /etc itself), and inside its Flatpak.
TEST(BrowserTableTest, eachBrowserReadsManifestsFromItsOwnFolders) {
  const struct {
    std::string id;
    std::string user;
    std::string xdg_user;
    std::string system;
    std::string flatpak;
  } rows[] = {
      {"chromium", "/home/u/.config/chromium/NativeMessagingHosts",
       "/cfg/chromium/NativeMessagingHosts", "/r/etc/chromium/native-messaging-hosts",
       "/home/u/.var/app/org.chromium.Chromium/config/chromium/NativeMessagingHosts"},
      {"chrome", "/home/u/.config/google-chrome/NativeMessagingHosts",
       "/cfg/google-chrome/NativeMessagingHosts", "/r/etc/opt/chrome/native-messaging-hosts",
       "/home/u/.var/app/com.google.Chrome/config/google-chrome/NativeMessagingHosts"},
      {"brave", "/home/u/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts",
       "/cfg/BraveSoftware/Brave-Browser/NativeMessagingHosts",
       "/r/etc/opt/brave/native-messaging-hosts",
       "/home/u/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/"
       "NativeMessagingHosts"},
      {"vivaldi", "/home/u/.config/vivaldi/NativeMessagingHosts",
       "/cfg/vivaldi/NativeMessagingHosts", "/r/etc/opt/vivaldi/native-messaging-hosts",
       "/home/u/.var/app/com.vivaldi.Vivaldi/config/vivaldi/NativeMessagingHosts"},
      {"edge", "/home/u/.config/microsoft-edge/NativeMessagingHosts",
       "/cfg/microsoft-edge/NativeMessagingHosts", "/r/etc/opt/edge/native-messaging-hosts",
       "/home/u/.var/app/com.microsoft.Edge/config/microsoft-edge/NativeMessagingHosts"},
      // Firefox keeps ~/.mozilla whatever $XDG_CONFIG_HOME says.
      {"firefox", "/home/u/.mozilla/native-messaging-hosts",
       "/home/u/.mozilla/native-messaging-hosts", "/r/usr/lib/mozilla/native-messaging-hosts",
       "/home/u/.var/app/org.mozilla.firefox/.mozilla/native-messaging-hosts"},
  };
  ASSERT_EQ(std::size(rows), browserTable().size()) << "a browser of the table has no row here";
  for (const auto& expected : rows) {
    const auto* row = browserRow(expected.id);
    ASSERT_NE(row, nullptr) << expected.id;
    EXPECT_EQ(expected.user, text(userManifestFolder(*row, kUser))) << expected.id;
    EXPECT_EQ(expected.xdg_user, text(userManifestFolder(*row, kXdgUser))) << expected.id;
    EXPECT_EQ(expected.system, systemManifestFolder(*row, "/r").string()) << expected.id;
    EXPECT_EQ(expected.flatpak, text(flatpakManifestFolder(*row, kUser))) << expected.id;
    EXPECT_EQ(expected.user + "/com.nerova.keyrona.json",
              manifestFileIn(*userManifestFolder(*row, kUser)).string());
  }
}

TEST(BrowserTableTest, withoutAHomeOnlyAnAbsoluteConfigHomeFindsTheUsersFolder) {
  const platform::UserDirectories nobody{.home = "", .xdg_config_home = ""};
  const platform::UserDirectories relative{.home = "/home/u", .xdg_config_home = "cfg"};
  const platform::UserDirectories only_xdg{.home = "", .xdg_config_home = "/cfg"};
  EXPECT_EQ("(none)", text(userManifestFolder(*browserRow("chromium"), nobody)));
  EXPECT_EQ("(none)", text(userManifestFolder(*browserRow("firefox"), nobody)));
  EXPECT_EQ("(none)", text(flatpakManifestFolder(*browserRow("firefox"), nobody)));
  EXPECT_EQ("/home/u/.config/chromium/NativeMessagingHosts",
            text(userManifestFolder(*browserRow("chromium"), relative)));
  EXPECT_EQ("/cfg/google-chrome/NativeMessagingHosts",
            text(userManifestFolder(*browserRow("chrome"), only_xdg)));
  EXPECT_EQ("(none)", text(userManifestFolder(*browserRow("firefox"), only_xdg)));
  EXPECT_EQ("/etc/x", underRoot("/", "/etc/x").string());
  EXPECT_EQ("/p/NativeMessagingHosts",
            manifestFolderIn(platform::ManifestBrowser::chromium, "/p").string());
  EXPECT_EQ("/p/native-messaging-hosts",
            manifestFolderIn(platform::ManifestBrowser::firefox, "/p").string());
}

}  // namespace
}  // namespace install
