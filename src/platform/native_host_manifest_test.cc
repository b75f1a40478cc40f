#include "platform/native_host_manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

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

}  // namespace
}  // namespace platform
