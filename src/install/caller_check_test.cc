#include "install/caller_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace install {
namespace {

namespace fs = std::filesystem;
using std::string_view_literals::operator""sv;

constexpr char kOurOrigin[] = "chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/";
constexpr char kOtherOrigin[] = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";

TEST(CallerCheckTest, readsTheCallerThatTheBrowserNames) {
  const struct {
    std::vector<std::string_view> args;
    Caller::Kind kind;
    std::string id;
  } cases[] = {
      {{}, Caller::Kind::none, ""},
      {{"--max-incoming-frame=100"sv}, Caller::Kind::none, ""},
      {{"chrome-extension://x/"sv}, Caller::Kind::chromium_origin, "chrome-extension://x/"},
      {{"--max-incoming-frame=100"sv, "chrome-extension://x/"sv},
       Caller::Kind::chromium_origin,
       "chrome-extension://x/"},
      {{"/h/.mozilla/native-messaging-hosts/com.nerova.keyrona.json"sv, "a@b"sv},
       Caller::Kind::firefox_extension,
       "a@b"},
      // A file name alone, or a path without the id, is not Firefox's way.
      {{"com.nerova.keyrona.json"sv, "a@b"sv}, Caller::Kind::none, ""},
      {{"/h/com.nerova.keyrona.json"sv}, Caller::Kind::none, ""},
  };
  for (const auto& c : cases) {
    const auto caller = Caller::fromArguments(c.args);
    EXPECT_EQ(caller.kind, c.kind) << c.id;
    EXPECT_EQ(caller.id, c.id);
  }
}

class CallerCheckManifestTest : public ::testing::Test {
 protected:
  BrowserLookup lookup() const {
    return {.user = {.home = (temp_.path() / "home").string(), .xdg_config_home = ""},
            .search_path = "",
            .root = temp_.path() / "root"};
  }
  fs::path host() const { return temp_.path() / "keyrona-extension"; }
  void write(const fs::path& file, const std::string& text) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  static Caller chromium(std::string origin) {
    return {.kind = Caller::Kind::chromium_origin, .id = std::move(origin), .manifest = {}};
  }

  testing_support::TempDir temp_;
};

TEST_F(CallerCheckManifestTest, servesOurExtensionAndThoseOurManifestsAllowForThisProgram) {
  std::ofstream(host()) << "#!/bin/sh\n";
  EXPECT_TRUE(mayServe({}, lookup(), host()));
  EXPECT_TRUE(mayServe(chromium(kOurOrigin), lookup(), host()));
  EXPECT_TRUE(mayServe(
      {.kind = Caller::Kind::firefox_extension, .id = "keyrona@nerova.com", .manifest = {}},
      lookup(), host()));
  EXPECT_FALSE(mayServe(chromium(kOtherOrigin), lookup(), host()));
  EXPECT_FALSE(mayServe(chromium("chrome-extension://oikbdnggmojidepjacclmbffljdfcoii"), lookup(),
                        host()));  // no final slash: not the origin
  EXPECT_FALSE(
      mayServe({.kind = Caller::Kind::firefox_extension, .id = "evil@example.com", .manifest = {}},
               lookup(), host()));

  // A manifest of another host, or one naming another program, allows nothing.
  const auto brave = temp_.path() / "home/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts";
  write(brave / "org.example.other.json", R"({"name":"org.example.other","path":")" +
                                              host().string() + R"(","allowed_origins":[")" +
                                              kOtherOrigin + R"("]})");
  write(brave / "com.nerova.keyrona.json",
        R"({"name":"com.nerova.keyrona","path":"/elsewhere/keyrona-extension",)"
        R"("allowed_origins":[")" +
            std::string(kOtherOrigin) + R"("]})");
  EXPECT_FALSE(mayServe(chromium(kOtherOrigin), lookup(), host()));

  // Installed with --extension-id, system-wide for Edge: that extension is served.
  write(temp_.path() / "root/etc/opt/edge/native-messaging-hosts/com.nerova.keyrona.json",
        R"({"name":"com.nerova.keyrona","path":")" + host().string() + R"(","allowed_origins":[")" +
            kOtherOrigin + R"("]})");
  EXPECT_TRUE(mayServe(chromium(kOtherOrigin), lookup(), host()));

  // Firefox names the manifest it read.
  const auto profile_manifest = temp_.path() / "p/native-messaging-hosts/com.nerova.keyrona.json";
  write(profile_manifest, R"({"name":"com.nerova.keyrona","path":")" + host().string() +
                              R"(","allowed_extensions":["dev@example.com"]})");
  EXPECT_TRUE(mayServe({.kind = Caller::Kind::firefox_extension,
                        .id = "dev@example.com",
                        .manifest = profile_manifest},
                       lookup(), host()));
  EXPECT_FALSE(
      mayServe({.kind = Caller::Kind::firefox_extension, .id = "dev@example.com", .manifest = {}},
               lookup(), host()));
}

TEST(CallerCheckTest, theRefusalLineShowsTheCallerSafely) {
  EXPECT_EQ(refusedCallerLine({.kind = Caller::Kind::chromium_origin,
                               .id = "chrome-extension://x/\n\x1b[2J",
                               .manifest = {}}),
            "keyrona-extension: started for \"chrome-extension://x/??[2J\", which is not "
            "Keyrona's extension: not serving it");
}

}  // namespace
}  // namespace install
