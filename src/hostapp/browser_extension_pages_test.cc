#include "hostapp/browser_extension_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace hostapp {
namespace {

using namespace std::chrono_literals;

class BrowserExtensionPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(home());
    std::ofstream(host()) << "#!/bin/sh\necho 'keyrona-extension 1.2.3'\n";
    ::chmod(host().c_str(), 0755);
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
  install::BrowserLookup lookup() const {
    return {.user = {.home = home().string(), .xdg_config_home = ""},
            .search_path = "/nonexistent:" + bin().string() + "::",
            .root = temp.path() / "root"};
  }
  std::vector<BrowserEntry> browsers() const {
    return install::examineBrowsers(lookup(), {.host_path = host(), .probe_timeout = 5s});
  }
  // Each browser's id and whether it is ready, as the page gets them.
  std::string report() const {
    std::string text;
    for (const auto& browser : browserReportJson(browsers())) {
      text += browser["id"].get<std::string>() + (browser["ready"] == true ? " ready\n" : " not\n");
    }
    return text;
  }

  testing_support::TempDir temp;
  BrowserExtensionPages pages{[this] { return browsers(); }, host(), lookup().user,
                              [this](const std::vector<std::string>& argv) {
                                started.push_back(argv);
                                return start_succeeds;
                              }};
  std::vector<std::vector<std::string>> started;
  bool start_succeeds = true;
};

TEST_F(BrowserExtensionPagesTest, thePageGetsTheDoctorsReportOfEachBrowserFound) {
  EXPECT_EQ(report(), "");
  installProgram("firefox-esr");
  installProgram("chromium", 0644);  // not executable: not a browser
  EXPECT_EQ(report(), "firefox not\n");
  EXPECT_EQ(browsers()[0].browser.location, bin() / "firefox-esr");

  installProgram("chromium");
  std::filesystem::create_directories(chromiumManifest().parent_path());
  std::ofstream(chromiumManifest())
      << R"({"name":"com.nerova.keyrona","type":"stdio","path":")" << host().string()
      << R"(","allowed_origins":["chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/"]})";
  EXPECT_EQ(report(), "chromium ready\nfirefox not\n");
  const auto firefox = browserReportJson(browsers())[1];
  EXPECT_EQ(firefox["problem"], "missing");
  EXPECT_EQ(firefox["fix"], host().string() + " --install-manifest firefox");
}

TEST_F(BrowserExtensionPagesTest, mendsTheHostThenOpensTheExtensionsPage) {
  installProgram("chromium");
  std::filesystem::create_directories(chromiumManifest().parent_path());
  std::ofstream(chromiumManifest()) << "not json";
  EXPECT_EQ(pages.showPreferencesForExtension(std::nullopt), std::nullopt);
  EXPECT_TRUE(browsers()[0].ready()) << browsers()[0].detail;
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

  // A Flatpak cannot start the host: the browser is not opened.
  std::filesystem::create_directories(home() / ".var/app/org.chromium.Chromium");
  const auto started_before = started.size();
  EXPECT_EQ(pages.showPreferencesForExtension("chromium-flatpak"),
            "Chromium (Flatpak): the Flatpak's sandbox cannot start keyrona-extension, a program "
            "outside it");
  EXPECT_EQ(started.size(), started_before);
}

}  // namespace
}  // namespace hostapp
