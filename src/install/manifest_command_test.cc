#include "install/manifest_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace install {
namespace {

using std::string_view_literals::operator""sv;

// What parseManifestCommand made of one command line, as text, so a table can hold it.
std::string parsed(std::vector<std::string_view> args) {
  const auto outcome = parseManifestCommand(args);
  if (!outcome) {
    return "usage: " + outcome.error();
  }
  if (!outcome.value()) {
    return "bridge";
  }
  const auto& command = *outcome.value();
  return std::string(command.action == ManifestAction::install ? "install " : "uninstall ") +
         command.browser + (command.system ? " system" : "") + " id=" + command.extension_id +
         " dir=" + command.user_data_dir.string();
}

TEST(ManifestCommandTest, readsBothActionsAndLeavesOtherCommandLinesToTheBridge) {
  const struct {
    std::vector<std::string_view> args;
    std::string expected;
  } cases[] = {
      {{}, "bridge"},
      // What Chromium and Firefox pass when they start the host.
      {{"chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/"sv}, "bridge"},
      {{"/home/u/.mozilla/native-messaging-hosts/com.nerova.keyrona.json"sv,
        "keyrona@nerova.com"sv},
       "bridge"},
      {{"--max-incoming-frame=1000"sv}, "bridge"},
      // The forms that were there before every browser was.
      {{"--install-manifest"sv, "chromium"sv}, "install chromium id= dir="},
      {{"--install-manifest=firefox"sv}, "install firefox id= dir="},
      {{"--install-manifest"sv, "chromium"sv, "--extension-id"sv, "abc"sv, "--user-data-dir"sv,
        "/tmp/p"sv},
       "install chromium id=abc dir=/tmp/p"},
      {{"--user-data-dir=/x y"sv, "--install-manifest=chromium"sv},
       "install chromium id= dir=/x y"},
      // Every browser, the system-wide folders, removal.
      {{"--install-manifest"sv, "edge"sv}, "install edge id= dir="},
      {{"--install-manifest"sv, "all"sv, "--system"sv}, "install all system id= dir="},
      {{"--system"sv, "--uninstall-manifest=brave"sv}, "uninstall brave system id= dir="},
      {{"--uninstall-manifest"sv, "firefox"sv, "--user-data-dir"sv, "/p"sv},
       "uninstall firefox id= dir=/p"},
      // Wrong command lines.
      {{"--install-manifest"sv, "safari"sv},
       "usage: --install-manifest takes chromium, chrome, brave, vivaldi, edge, firefox, or all"},
      {{"--uninstall-manifest"sv, "Chrome"sv},
       "usage: --uninstall-manifest takes chromium, chrome, brave, vivaldi, edge, firefox, or "
       "all"},
      {{"--install-manifest"sv}, "usage: --install-manifest needs a value"},
      {{"--install-manifest"sv, "chromium"sv, "--extension-id"sv},
       "usage: --extension-id needs a value"},
      {{"--install-manifest=chromium"sv, "--extension_id=x"sv},
       "usage: unknown argument \"--extension_id\""},
      {{"--install-manifest=chromium"sv, "--uninstall-manifest=chromium"sv},
       "usage: give one of --install-manifest and --uninstall-manifest, once"},
      {{"--install-manifest=chrome"sv, "--system"sv, "--user-data-dir=/p"sv},
       "usage: --user-data-dir names one profile folder: it cannot go with --system"},
      {{"--install-manifest=all"sv, "--user-data-dir=/p"sv},
       "usage: --user-data-dir names one profile folder: name its browser, not all"},
      {{"--install-manifest=all"sv, "--extension-id=abc"sv},
       "usage: --extension-id is an id of one browser family: name its browser"},
      {{"--uninstall-manifest=chrome"sv, "--extension-id=abc"sv},
       "usage: --extension-id goes with --install-manifest only"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto arg : c.args) {
      line.append(arg).append(" ");
    }
    EXPECT_EQ(c.expected, parsed(c.args)) << line;
  }
}

}  // namespace
}  // namespace install
