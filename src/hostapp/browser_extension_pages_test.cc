#include "hostapp/browser_extension_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace hostapp {
namespace {

class BrowserExtensionPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(home());
    std::ofstream(host()) << "#!/bin/sh\n";
  }
  std::filesystem::path bin() const { return temp.path() / "bin"; }
  std::filesystem::path home() const { return temp.path() / "home"; }
  std::filesystem::path host() const { return temp.path() / "keyrona-extension"; }
  std::filesystem::path chromiumManifest() const {
    return home() / ".config/chromium/NativeMessagingHosts/com.nerova.keyrona.json";
  }
  void installProgram(const std::string& name, mode_t mode = 0755) const {
    std::ofstream(bin() / name) << "#!/bin/sh\n";
    ::chmod((bin() / name).c_str(), mode);
  }
  BrowserLookup lookup() const {
    return {"/nonexistent:" + bin().string() + "::", {home().string(), ""}};
  }
  std::vector<BrowserEntry> browsers() const { return findBrowsers(lookup()); }

  testing_support::TempDir temp;
  BrowserExtensionPages pages{[this] { return browsers(); }, host(),
                              [this](const std::vector<std::string>& argv) {
                                started.push_back(argv);
                                return start_succeeds;
                              }};
  std::vector<std::vector<std::string>> started;
  bool start_succeeds = true;
};

TEST_F(BrowserExtensionPagesTest, findsTheBrowsersOnTheSearchPathWithTheirHostState) {
  EXPECT_TRUE(browsers().empty());
  installProgram("firefox-esr");
  installProgram("chromium", 0644);  // not executable: not a browser
  auto found = browsers();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "firefox");
  EXPECT_EQ(found[0].program, bin() / "firefox-esr");
  EXPECT_FALSE(found[0].host_installed);

  installProgram("chromium");
  std::filesystem::create_directories(chromiumManifest().parent_path());
  const auto reportFor = [&] { return browserReportJson(browsers()).dump(); };
  // A manifest that names a missing program is as good as none.
  std::ofstream(chromiumManifest())
      << R"({"name":"com.nerova.keyrona","path":"/nonexistent/keyrona-extension"})";
  EXPECT_EQ(reportFor(), R"([{"id":"chromium","name":"Chromium","hostInstalled":false},)"
                         R"({"id":"firefox","name":"Firefox","hostInstalled":false}])");
  std::ofstream(chromiumManifest())
      << R"({"name":"com.nerova.keyrona","path":")" << host().string() << R"("})";
  EXPECT_EQ(reportFor(), R"([{"id":"chromium","name":"Chromium","hostInstalled":true},)"
                         R"({"id":"firefox","name":"Firefox","hostInstalled":false}])");
}

TEST_F(BrowserExtensionPagesTest, installsAMissingHostThenOpensTheExtensionsPage) {
  installProgram("chromium");
  EXPECT_EQ(pages.showPreferencesForExtension(std::nullopt), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(chromiumManifest()));
  EXPECT_TRUE(browsers()[0].host_installed);
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{
                         {(bin() / "chromium").string(),
                          "chrome://extensions/?id=oikbdnggmojidepjacclmbffljdfcoii"}}));
}

TEST_F(BrowserExtensionPagesTest, namesWhatWentWrong) {
  EXPECT_EQ(pages.showPreferencesForExtension(std::nullopt), "no browser was found");
  installProgram("chromium");
  EXPECT_EQ(pages.showPreferencesForExtension("firefox"), "the browser \"firefox\" was not found");
  start_succeeds = false;
  EXPECT_EQ(pages.showPreferencesForExtension("chromium"),
            "cannot start " + (bin() / "chromium").string());
  installProgram("firefox");
  start_succeeds = true;
  EXPECT_EQ(pages.showPreferencesForExtension("firefox"), std::nullopt);
  EXPECT_EQ(started.back(),
            (std::vector<std::string>{(bin() / "firefox").string(), "about:addons"}));
  EXPECT_TRUE(
      std::filesystem::exists(home() / ".mozilla/native-messaging-hosts/com.nerova.keyrona.json"));
}

}  // namespace
}  // namespace hostapp
