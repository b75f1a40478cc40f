#include "platform/native_host_manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "support/temp_dir.h"

namespace platform {
namespace {

using std::string_view_literals::operator""sv;

// What parseInstallCommand made of one command line, as text, so a table can hold it.
std::string parsed(std::vector<std::string_view> args) {
  const auto outcome = parseInstallCommand(args);
  if (!outcome) {
    return "usage: " + outcome.error();
  }
  if (!outcome.value()) {
    return "bridge";
  }
  const auto& command = *outcome.value();
  return std::string(command.browser == ManifestBrowser::chromium ? "chromium" : "firefox") +
         " id=" + command.extension_id + " dir=" + command.user_data_dir.string();
}

TEST(NativeHostManifestTest, readsTheInstallCommandAndLeavesOtherCommandLinesToTheBridge) {
  const struct {
    std::vector<std::string_view> args;
    std::string expected;
  } cases[] = {
      {{}, "bridge"},
      // What Chromium passes when it starts the host.
      {{"chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/"sv}, "bridge"},
      {{"--max-incoming-frame=1000"sv}, "bridge"},
      {{"--install-manifest"sv, "chromium"sv}, "chromium id= dir="},
      {{"--install-manifest=firefox"sv}, "firefox id= dir="},
      {{"--install-manifest"sv, "chromium"sv, "--extension-id"sv, "abc"sv, "--user-data-dir"sv,
        "/tmp/p"sv},
       "chromium id=abc dir=/tmp/p"},
      {{"--user-data-dir=/x y"sv, "--install-manifest=chromium"sv}, "chromium id= dir=/x y"},
      {{"--install-manifest"sv, "safari"sv},
       "usage: --install-manifest takes \"chromium\" or \"firefox\""},
      {{"--install-manifest"sv}, "usage: --install-manifest needs a value"},
      {{"--install-manifest"sv, "chromium"sv, "--extension-id"sv},
       "usage: --extension-id needs a value"},
      {{"--install-manifest=chromium"sv, "--extension_id=x"sv},
       "usage: unknown argument \"--extension_id\""},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto arg : c.args) {
      line.append(arg).append(" ");
    }
    EXPECT_EQ(c.expected, parsed(c.args)) << line;
  }
}

TEST(NativeHostManifestTest, namesOnlyKeyronasExtensionAndTheAbsoluteHostPath) {
  const NativeHostManifest chromium(ManifestBrowser::chromium, "", "/opt/k/keyrona-extension");
  EXPECT_EQ(std::nullopt, chromium.problem());
  EXPECT_EQ(R"({"name":"com.nerova.keyrona","description":"Keyrona native host",)"
            R"("path":"/opt/k/keyrona-extension","type":"stdio",)"
            R"("allowed_origins":["chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/"]})",
            chromium.document().dump());

  const NativeHostManifest firefox(ManifestBrowser::firefox, "", "/opt/k/keyrona-extension");
  EXPECT_EQ(std::nullopt, firefox.problem());
  EXPECT_EQ(R"({"name":"com.nerova.keyrona","description":"Keyrona native host",)"
            R"("path":"/opt/k/keyrona-extension","type":"stdio",)"
            R"("allowed_extensions":["keyrona@nerova.com"]})",
            firefox.document().dump());

  const NativeHostManifest other(ManifestBrowser::chromium, "abcdefghijklmnopabcdefghijklmnop",
                                 "/k");
  EXPECT_EQ(R"(["chrome-extension://abcdefghijklmnopabcdefghijklmnop/"])",
            other.document()["allowed_origins"].dump());
}

TEST(NativeHostManifestTest, refusesIdsTheBrowserWouldNeverMatchAndRelativeHostPaths) {
  const struct {
    ManifestBrowser browser;
    std::string id;
    std::string host;
    bool accepted;
  } cases[] = {
      {ManifestBrowser::chromium, "abcdefghijklmnopabcdefghijklmnop", "/k", true},
      {ManifestBrowser::chromium, "abcdefghijklmnopabcdefghijklmnoq", "/k", false},  // q
      {ManifestBrowser::chromium, "abcdefghijklmnopabcdefghijklmno", "/k", false},   // 31
      {ManifestBrowser::chromium, "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP", "/k", false},
      {ManifestBrowser::chromium, "keyrona@nerova.com", "/k", false},
      {ManifestBrowser::firefox, "keyrona@nerova.com", "/k", true},
      {ManifestBrowser::firefox, "{0f3a5e2c-1b2d-4e5f-8a9b-0c1d2e3f4a5b}", "/k", true},
      {ManifestBrowser::firefox, "keyrona", "/k", false},
      {ManifestBrowser::firefox, "a@b\"c", "/k", false},
      {ManifestBrowser::chromium, "", "bin/keyrona-extension", false},
      {ManifestBrowser::chromium, "", "", false},
  };
  for (const auto& c : cases) {
    const NativeHostManifest manifest(c.browser, c.id, c.host);
    EXPECT_EQ(c.accepted, !manifest.problem().has_value()) << c.id << " " << c.host;
  }
}

TEST(NativeHostManifestTest, findsTheFolderEachBrowserReadsForTheCurrentUser) {
  const UserDirectories user{.home = "/home/u", .xdg_config_home = ""};
  const UserDirectories xdg{.home = "/home/u", .xdg_config_home = "/cfg"};
  const UserDirectories nobody{.home = "", .xdg_config_home = ""};
  const struct {
    ManifestBrowser browser;
    std::string user_data_dir;
    UserDirectories user;
    std::string expected;
  } cases[] = {
      {ManifestBrowser::chromium, "", user, "/home/u/.config/chromium/NativeMessagingHosts"},
      {ManifestBrowser::chromium, "", xdg, "/cfg/chromium/NativeMessagingHosts"},
      {ManifestBrowser::chromium, "/tmp/profile", user, "/tmp/profile/NativeMessagingHosts"},
      {ManifestBrowser::chromium, "/tmp/profile", nobody, "/tmp/profile/NativeMessagingHosts"},
      {ManifestBrowser::chromium, "", nobody, "(none)"},
      {ManifestBrowser::firefox, "", xdg, "/home/u/.mozilla/native-messaging-hosts"},
      {ManifestBrowser::firefox, "/tmp/moz", user, "/tmp/moz/native-messaging-hosts"},
      {ManifestBrowser::firefox, "", nobody, "(none)"},
  };
  for (const auto& c : cases) {
    const auto directory = NativeHostManifest::directory(c.browser, c.user_data_dir, c.user);
    EXPECT_EQ(c.expected, directory ? directory->string() : "(none)")
        << c.user_data_dir << " home=" << c.user.home;
  }
}

class NativeHostManifestFileTest : public ::testing::Test {
 protected:
  static std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing_support::TempDir temp_;
  const std::filesystem::path root_ = temp_.path();
};

TEST_F(NativeHostManifestFileTest, installCreatesTheFolderAndReplacesAnEarlierManifestWhole) {
  const InstallCommand command{
      .browser = ManifestBrowser::chromium, .extension_id = "", .user_data_dir = root_ / "profile"};
  const auto folder = root_ / "profile" / "NativeMessagingHosts";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "com.nerova.keyrona.json") << R"({"path":"/old/host","allowed_origins":[)"
                                                       R"("chrome-extension://other/"],"x":1})";

  const auto outcome = installNativeHostManifest(command, "/opt/k/keyrona-extension", {});

  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(folder / "com.nerova.keyrona.json", outcome.value());
  const auto manifest = util::parseJson(contents(outcome.value()));
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(
      NativeHostManifest(ManifestBrowser::chromium, "", "/opt/k/keyrona-extension").document(),
      *manifest);
  // Nothing else is left in the folder: no temporary file beside the manifest.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder),
                             std::filesystem::directory_iterator()));
}

TEST_F(NativeHostManifestFileTest, reportsAFolderThatCannotBeCreatedAndAnInvalidId) {
  std::ofstream(root_ / "file") << "in the way";
  const auto blocked = installNativeHostManifest(
      {.browser = ManifestBrowser::firefox, .extension_id = "", .user_data_dir = root_ / "file"},
      "/k", {});
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("cannot create " +
                                          (root_ / "file" / "native-messaging-hosts").string()))
      << blocked.error();

  const auto bad_id = installNativeHostManifest(
      {.browser = ManifestBrowser::chromium, .extension_id = "nope", .user_data_dir = root_ / "p"},
      "/k", {});
  ASSERT_FALSE(bad_id);
  EXPECT_EQ("\"nope\" is not a Chromium extension id (32 letters a to p)", bad_id.error());
  EXPECT_FALSE(std::filesystem::exists(root_ / "p"));
}

}  // namespace
}  // namespace platform
