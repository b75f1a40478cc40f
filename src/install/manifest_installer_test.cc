#include "install/manifest_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/fake_machine_folders.h"

namespace install {
namespace {

namespace fs = std::filesystem;

class ManifestInstallerTest : public ::testing::Test,
                              protected testing_support::FakeMachineFolders {
 protected:
  BrowserLookup lookup() const {
    return {.user = {.home = home().string(), .xdg_config_home = ""},
            .search_path = bin().string(),
            .root = root()};
  }
  void installProgram(const std::string& name) const {
    std::ofstream(bin() / name) << "#!/bin/sh\n";
    ::chmod((bin() / name).c_str(), 0755);
  }

  ManifestCommandOutcome run(std::vector<std::string_view> args, bool as_root = false) const {
    const auto command = parseManifestCommand(args);
    EXPECT_TRUE(command && command.value()) << (command ? "bridge" : command.error());
    return carryOutManifestCommand(**command, lookup(), kHost, as_root);
  }

  static std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Every file and folder under `folder`, relative to it, one a line, in order.
  static std::string tree(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      entries.push_back(fs::relative(entry.path(), folder).string() +
                        (entry.is_directory() ? "/" : ""));
    }
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const auto& entry : entries) {
      text += entry + "\n";
    }
    return text;
  }

  static constexpr std::string_view kHost = "/opt/k/keyrona-extension";
};

TEST_F(ManifestInstallerTest, writesAReadableManifestAndReplacesAnEarlierOneWhole) {
  const auto folder = home() / ".config/google-chrome/NativeMessagingHosts";
  fs::create_directories(folder);
  std::ofstream(folder / "com.nerova.keyrona.json")
      << R"({"path":"/old/host","allowed_origins":["chrome-extension://other/"],"x":1})";
  const auto outcome = run({"--install-manifest", "chrome"});
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(outcome.lines, std::vector<std::string>{"Google Chrome: wrote " +
                                                    (folder / "com.nerova.keyrona.json").string()});
  const auto written = util::parseJson(contents(folder / "com.nerova.keyrona.json"));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, platform::NativeHostManifest(platform::ManifestBrowser::chromium, "",
                                                   std::string(kHost))
                          .document());
  // Nothing else: no temporary file, and no note of created folders (none was created).
  EXPECT_EQ(tree(folder), "com.nerova.keyrona.json\n");
  EXPECT_EQ(fs::status(folder / "com.nerova.keyrona.json").permissions() & fs::perms::all,
            fs::perms(0644));
}

TEST_F(ManifestInstallerTest, uninstallRemovesOurFileAndOnlyTheFoldersTheInstallCreated) {
  // Firefox's profile folder is there with a file of its own; its manifest folder is not.
  fs::create_directories(home() / ".mozilla/firefox");
  // Chromium's manifest folder holds another host's manifest.
  const auto chromium = home() / ".config/chromium/NativeMessagingHosts";
  fs::create_directories(chromium);
  std::ofstream(chromium / "org.example.other.json") << "{}";

  EXPECT_FALSE(run({"--install-manifest", "firefox"}).failed);
  EXPECT_FALSE(run({"--install-manifest", "chromium"}).failed);
  EXPECT_FALSE(run({"--install-manifest", "vivaldi"}).failed);  // no Vivaldi folder at all
  EXPECT_EQ(tree(home()),
            ".config/\n"
            ".config/chromium/\n"
            ".config/chromium/NativeMessagingHosts/\n"
            ".config/chromium/NativeMessagingHosts/com.nerova.keyrona.json\n"
            ".config/chromium/NativeMessagingHosts/org.example.other.json\n"
            ".config/vivaldi/\n"
            ".config/vivaldi/NativeMessagingHosts/\n"
            ".config/vivaldi/NativeMessagingHosts/.com.nerova.keyrona.folders\n"
            ".config/vivaldi/NativeMessagingHosts/com.nerova.keyrona.json\n"
            ".mozilla/\n"
            ".mozilla/firefox/\n"
            ".mozilla/native-messaging-hosts/\n"
            ".mozilla/native-messaging-hosts/.com.nerova.keyrona.folders\n"
            ".mozilla/native-messaging-hosts/com.nerova.keyrona.json\n");
  // Installing again keeps the note of what the first install created.
  EXPECT_FALSE(run({"--install-manifest", "vivaldi"}).failed);

  const auto outcome = run({"--uninstall-manifest", "all"});
  EXPECT_FALSE(outcome.failed);
  ASSERT_EQ(outcome.lines.size(), 6u);
  EXPECT_EQ(outcome.lines[0],
            "Chromium: removed " + (chromium / "com.nerova.keyrona.json").string());
  EXPECT_EQ(outcome.lines[1], "Google Chrome: no manifest at " +
                                  (home() / ".config/google-chrome/NativeMessagingHosts/"
                                            "com.nerova.keyrona.json")
                                      .string());
  EXPECT_EQ(tree(home()),
            ".config/\n"
            ".config/chromium/\n"
            ".config/chromium/NativeMessagingHosts/\n"
            ".config/chromium/NativeMessagingHosts/org.example.other.json\n"
            ".mozilla/\n"
            ".mozilla/firefox/\n");
}

TEST_F(ManifestInstallerTest, aCreatedFolderThatIsNoLongerEmptyStays) {
  EXPECT_FALSE(run({"--install-manifest", "edge"}).failed);
  const auto profile = home() / ".config/microsoft-edge";
  std::ofstream(profile / "Local State") << "{}";  // Edge started since
  EXPECT_FALSE(run({"--uninstall-manifest", "edge"}).failed);
  EXPECT_EQ(tree(profile), "Local State\n");
}

TEST_F(ManifestInstallerTest, aNoteNamingFoldersElsewhereRemovesNothingThere) {
  const auto outside = top() / "elsewhere";
  fs::create_directories(outside);
  const auto folder = home() / ".mozilla/native-messaging-hosts";
  EXPECT_FALSE(run({"--install-manifest", "firefox"}).failed);
  std::ofstream(folder / ".com.nerova.keyrona.folders", std::ios::app) << outside.string() << "\n";
  EXPECT_FALSE(run({"--uninstall-manifest", "firefox"}).failed);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(home() / ".mozilla"));
}

TEST_F(ManifestInstallerTest, allForTheUserIsEveryBrowserFoundOnThePathOrByItsProfileFolder) {
  EXPECT_TRUE(run({"--install-manifest", "all"}).failed);  // nothing found
  installProgram("google-chrome-stable");
  fs::create_directories(home() / ".mozilla");
  const auto outcome = run({"--install-manifest", "all"});
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(
      outcome.lines,
      (std::vector<std::string>{
          "Google Chrome: wrote " +
              (home() / ".config/google-chrome/NativeMessagingHosts/com.nerova.keyrona.json")
                  .string(),
          "Firefox: wrote " +
              (home() / ".mozilla/native-messaging-hosts/com.nerova.keyrona.json").string()}));
}

TEST_F(ManifestInstallerTest, systemWideAllIsEveryBrowserOfTheTableUnderTheRoot) {
  // As root, the system-wide folders are the default; --system says so for anyone.
  for (const bool as_root : {true, false}) {
    const auto outcome = as_root ? run({"--install-manifest", "all"}, true)
                                 : run({"--install-manifest", "all", "--system"});
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.lines.size(), browserTable().size());
    for (const auto& row : browserTable()) {
      const auto file = manifestFileIn(systemManifestFolder(row, root()));
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(util::parseJson(contents(file)),
                platform::NativeHostManifest(row.family, "", std::string(kHost)).document());
    }
    EXPECT_EQ(tree(home()), "");
    EXPECT_FALSE(run({"--uninstall-manifest", "all", "--system"}).failed);
    EXPECT_EQ(tree(root()), "") << "as root: " << as_root;
  }
}

TEST_F(ManifestInstallerTest, aProfileFolderGivenTakesThePlaceOfTheBrowsersOwn) {
  const auto outcome =
      run({"--install-manifest", "firefox", "--user-data-dir", (top() / "p").c_str()}, true);
  EXPECT_FALSE(outcome.failed);
  EXPECT_TRUE(fs::exists(top() / "p/native-messaging-hosts/com.nerova.keyrona.json"));
  EXPECT_EQ(tree(root()), "");
}

TEST_F(ManifestInstallerTest, reportsWhatCannotBeWrittenAndAnInvalidId) {
  std::ofstream(top() / "file") << "in the way";
  const auto blocked =
      run({"--install-manifest", "firefox", "--user-data-dir", (top() / "file").c_str()});
  EXPECT_TRUE(blocked.failed);
  ASSERT_EQ(blocked.lines.size(), 1u);
  EXPECT_TRUE(blocked.lines[0].starts_with("Firefox: cannot create " +
                                           (top() / "file/native-messaging-hosts").string()))
      << blocked.lines[0];

  const auto bad_id = run({"--install-manifest", "chromium", "--extension-id", "nope"});
  EXPECT_TRUE(bad_id.failed);
  EXPECT_EQ(bad_id.lines, std::vector<std::string>{
                              "Chromium: \"nope\" is not a Chromium extension id (32 letters a "
                              "to p)"});
  EXPECT_EQ(tree(home()), "");

  ManifestCommand chrome;
  chrome.browser = "chrome";
  const auto no_home = carryOutManifestCommand(
      chrome, {.user = {}, .search_path = "", .root = root()}, std::string(kHost), false);
  EXPECT_TRUE(no_home.failed);
  EXPECT_EQ(no_home.lines,
            std::vector<std::string>{"HOME is not set: cannot install for the user; pass "
                                     "--user-data-dir or --system"});
}

}  // namespace
}  // namespace install
