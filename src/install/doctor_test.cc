#include "install/doctor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace install {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kAnswer[] = "#!/bin/sh\necho 'keyrona-extension 9.8.7'\n";

class DoctorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(bin());
    fs::create_directories(root());
    writeProgram(bin() / "chromium", "#!/bin/sh\n");
  }

  fs::path home() const { return temp_.path() / "home"; }
  fs::path bin() const { return temp_.path() / "bin"; }
  fs::path root() const { return temp_.path() / "root"; }
  fs::path host() const { return temp_.path() / "host" / "keyrona-extension"; }
  fs::path userManifest() const {
    return home() / ".config/chromium/NativeMessagingHosts/com.nerova.keyrona.json";
  }
  fs::path systemManifest() const {
    return root() / "etc/chromium/native-messaging-hosts/com.nerova.keyrona.json";
  }
  BrowserLookup lookup() const {
    return {.user = {.home = home().string(), .xdg_config_home = ""},
            .search_path = bin().string(),
            .root = root()};
  }
  DoctorOptions options() const {
    return {.host_path = "/usr/bin/keyrona-extension",
            .probe_timeout = 500ms,
            .running_as_root = false};
  }

  static void writeProgram(const fs::path& file, const std::string& text, mode_t mode = 0755) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
  }
  static void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // A manifest for Chromium naming `path` and allowing `origins` (JSON array text).
  static std::string manifest(
      const std::string& path,
      const std::string& origins = R"(["chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/"])") {
    return R"({"name":"com.nerova.keyrona","description":"d","path":")" + path +
           R"(","type":"stdio","allowed_origins":)" + origins + "}";
  }

  std::vector<Finding> examine() const { return examineBrowsers(lookup(), options()); }

  testing_support::TempDir temp_;
};

TEST_F(DoctorTest, findsWhatKeepsTheBrowserFromStartingTheHostAndTheCommandThatFixesIt) {
  const std::string host_path = host().string();
  const std::string fix = "/usr/bin/keyrona-extension --install-manifest chromium";
  const struct {
    std::string name;
    std::optional<std::string> manifest;  // the user's manifest; none: not there
    std::string host_script;
    mode_t host_mode;
    Problem problem;
    std::string detail;
    std::string fix;
  } cases[] = {
      {"missing", std::nullopt, kAnswer, 0755, Problem::missing,
       "no manifest at " + userManifest().string(), fix},
      {"not JSON", "{\"name\":", kAnswer, 0755, Problem::unparsable,
       userManifest().string() + " is not a JSON object", fix},
      {"another host", R"({"name":"org.example.other","type":"stdio","path":"/x"})", kAnswer, 0755,
       Problem::unparsable,
       userManifest().string() + " does not name the host \"com.nerova.keyrona\"", fix},
      {"no path", R"({"name":"com.nerova.keyrona","type":"stdio"})", kAnswer, 0755,
       Problem::wrongPath, userManifest().string() + " names no program (\"path\")", fix},
      {"relative path", manifest("bin/keyrona-extension"), kAnswer, 0755, Problem::wrongPath,
       "the manifest names the relative path \"bin/keyrona-extension\"; browsers need an "
       "absolute one",
       fix},
      {"missing program", manifest("/nonexistent/keyrona-extension"), kAnswer, 0755,
       Problem::wrongPath,
       "the manifest names \"/nonexistent/keyrona-extension\", which does not exist", fix},
      {"not executable", manifest(host_path), kAnswer, 0644, Problem::notExecutable,
       "the manifest names \"" + host_path + "\", which is not executable",
       "chmod a+x " + host_path},
      {"fails", manifest(host_path), "#!/bin/sh\nexit 3\n", 0755, Problem::doesNotRun,
       "the program \"" + host_path + "\" ended with exit status 3 for --version", fix},
      {"another program", manifest(host_path), "#!/bin/sh\necho 'Usage: cat'\n", 0755,
       Problem::doesNotRun,
       "the program \"" + host_path +
           "\" is not keyrona-extension: it answered --version with \"Usage: cat\"",
       fix},
      {"hangs", manifest(host_path), "#!/bin/sh\nexec sleep 30\n", 0755, Problem::doesNotRun,
       "the program \"" + host_path + "\" did not answer --version within 500 ms", fix},
      {"another extension", manifest(host_path, R"(["chrome-extension://abc/"])"), kAnswer, 0755,
       Problem::idNotAllowed,
       "the manifest does not allow Keyrona's extension "
       "(\"chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/\" in \"allowed_origins\")",
       fix},
      {"others too",
       manifest(host_path, R"(["chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/",)"
                           R"("chrome-extension://abc/"])"),
       kAnswer, 0755, Problem::idNotAllowed,
       "the manifest also allows other extensions, which could then start the host and be "
       "handed the vault's keys",
       fix},
      {"all well", manifest(host_path), kAnswer, 0755, Problem::none, "", ""},
  };
  for (const auto& c : cases) {
    fs::remove_all(home());
    writeProgram(host(), c.host_script, c.host_mode);
    if (c.manifest) {
      writeText(userManifest(), *c.manifest);
    }
    const auto findings = examine();
    ASSERT_EQ(findings.size(), 1u) << c.name;
    const auto& finding = findings[0];
    EXPECT_EQ(finding.browser.key(), "chromium");
    EXPECT_EQ(finding.manifest, userManifest()) << c.name;
    EXPECT_EQ(finding.problem, c.problem) << c.name;
    EXPECT_EQ(finding.detail, c.detail) << c.name;
    EXPECT_EQ(finding.fix, c.fix) << c.name;
    EXPECT_EQ(finding.host_version, c.problem == Problem::none || c.problem == Problem::idNotAllowed
                                        ? "keyrona-extension 9.8.7"
                                        : "")
        << c.name;
    EXPECT_EQ(everyBrowserReady(findings), c.problem == Problem::none) << c.name;
  }
}

TEST_F(DoctorTest, theUsersManifestComesFirstThenTheSystemWideOne) {
  writeProgram(host(), kAnswer);
  writeText(systemManifest(), manifest(host().string()));
  auto finding = examine().at(0);
  EXPECT_TRUE(finding.ready()) << finding.detail;
  EXPECT_EQ(finding.manifest, systemManifest());

  // A broken system-wide manifest is mended system-wide; as root, without sudo.
  writeText(systemManifest(), manifest("/nonexistent"));
  finding = examine().at(0);
  EXPECT_EQ(finding.problem, Problem::wrongPath);
  EXPECT_EQ(finding.fix, "sudo /usr/bin/keyrona-extension --install-manifest chromium --system");
  auto as_root = options();
  as_root.running_as_root = true;
  EXPECT_EQ(examineBrowsers(lookup(), as_root).at(0).fix,
            "/usr/bin/keyrona-extension --install-manifest chromium --system");

  // The user's manifest hides it, broken or not; as root, the fix names the user's folder.
  writeText(userManifest(), "[]");
  finding = examineBrowsers(lookup(), as_root).at(0);
  EXPECT_EQ(finding.manifest, userManifest());
  EXPECT_EQ(finding.problem, Problem::unparsable);
  EXPECT_EQ(finding.fix, "/usr/bin/keyrona-extension --install-manifest chromium --user-data-dir " +
                             (home() / ".config/chromium").string());
}

TEST_F(DoctorTest, ourOwnHostThatDoesNotRunIsReinstalledNotNamedAgain) {
  writeProgram(host(), "#!/bin/sh\nexit 1\n");
  writeText(userManifest(), manifest(host().string()));
  auto own = options();
  own.host_path = host();
  EXPECT_EQ(examineBrowsers(lookup(), own).at(0).fix, "sudo apt install --reinstall keyrona");
}

TEST_F(DoctorTest, sandboxedBrowsersSayPlainlyWhatWorks) {
  fs::remove(bin() / "chromium");
  writeProgram(host(), kAnswer);
  // Ubuntu's /usr/bin/firefox starts the Snap.
  writeProgram(bin() / "firefox", "#!/bin/sh\nexec /snap/bin/firefox \"$@\"\n");
  fs::create_directories(root() / "snap/chromium/current");
  fs::create_directories(home() / ".var/app/org.mozilla.firefox");
  fs::create_directories(home() / ".var/app/com.google.Chrome");
  writeText(home() / ".mozilla/native-messaging-hosts/com.nerova.keyrona.json",
            R"({"name":"com.nerova.keyrona","type":"stdio","path":")" + host().string() +
                R"(","allowed_extensions":["keyrona@nerova.com"]})");

  const auto findings = examine();
  std::vector<std::string> seen;
  for (const auto& finding : findings) {
    seen.push_back(finding.browser.displayName() + ": " +
                   (finding.ready() ? "ready" : finding.detail) + " | " + finding.fix);
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                "Chromium (Snap): the Snap's sandbox cannot start keyrona-extension, a program "
                "outside it | ",
                "Google Chrome (Flatpak): the Flatpak's sandbox cannot start keyrona-extension, a "
                "program outside it | ",
                "Firefox (Snap): ready | ",
                "Firefox (Flatpak): the Flatpak's sandbox cannot start keyrona-extension, a "
                "program outside it | sudo apt install firefox-esr && "
                "/usr/bin/keyrona-extension --install-manifest firefox"}));
  EXPECT_NE(findings[2].note.find("WebExtensions portal"), std::string::npos);
  EXPECT_EQ(findings[1].manifest, std::nullopt);
  EXPECT_NE(findings[1].note.find(
                (home() / ".var/app/com.google.Chrome/config/google-chrome/NativeMessagingHosts")
                    .string() +
                " would not help"),
            std::string::npos)
      << findings[1].note;
  EXPECT_FALSE(everyBrowserReady(findings));
}

TEST_F(DoctorTest, reportsAsTextAndAsJson) {
  EXPECT_FALSE(everyBrowserReady({}));
  fs::remove(bin() / "chromium");
  EXPECT_EQ(doctorText(examine()),
            "No browser that Keyrona works with was found (Chromium, Google Chrome, Brave, "
            "Vivaldi, Microsoft Edge, Firefox).\n");

  writeProgram(bin() / "chromium", "#!/bin/sh\n");
  writeProgram(bin() / "microsoft-edge", "#!/bin/sh\n");
  writeProgram(host(), kAnswer);
  writeText(userManifest(), manifest(host().string()));
  const auto findings = examine();
  EXPECT_EQ(
      doctorText(findings),
      "Chromium: ready\n"
      "  found:    " +
          (bin() / "chromium").string() + "\n" + "  manifest: " + userManifest().string() + "\n" +
          "  host:     keyrona-extension 9.8.7\n"
          "\n"
          "Microsoft Edge: not ready: no manifest at " +
          (home() / ".config/microsoft-edge/NativeMessagingHosts/com.nerova.keyrona.json")
              .string() +
          "\n" + "  found:    " + (bin() / "microsoft-edge").string() + "\n" + "  manifest: " +
          (home() / ".config/microsoft-edge/NativeMessagingHosts/com.nerova.keyrona.json")
              .string() +
          "\n" + "  fix:      /usr/bin/keyrona-extension --install-manifest edge\n" +
          "\n"
          "2 browsers found, 1 ready.\n");
  const auto json = doctorJson(findings);
  EXPECT_EQ(json["ready"], false);
  EXPECT_EQ(json["browsers"][0].dump(),
            R"({"id":"chromium","name":"Chromium","packaging":"package","location":")" +
                (bin() / "chromium").string() + R"(","manifest":")" + userManifest().string() +
                R"(","ready":true,"problem":null,"detail":"","note":"","fix":"",)"
                R"("hostVersion":"keyrona-extension 9.8.7"})");
  EXPECT_EQ(json["browsers"][1]["problem"], "missing");
  EXPECT_EQ(json["browsers"][1]["fix"], "/usr/bin/keyrona-extension --install-manifest edge");
}

TEST(ShellQuotedTest, quotesWhatAShellWouldReadOtherwise) {
  EXPECT_EQ(shellQuoted("/usr/bin/keyrona-extension"), "/usr/bin/keyrona-extension");
  EXPECT_EQ(shellQuoted("/home/a b/x"), "'/home/a b/x'");
  EXPECT_EQ(shellQuoted("/x/it's;$(rm)"), "'/x/it'\\''s;$(rm)'");
  EXPECT_EQ(shellQuoted(""), "''");
}

}  // namespace
}  // namespace install
