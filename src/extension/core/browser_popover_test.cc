#include "extension/core/browser_popover.h"

#include <gtest/gtest.h>

#include "console/frame_text.h"
#include "support/fake_browser.h"

namespace extension {
namespace {

using testing_support::FakeBrowser;

class BrowserPopoverTest : public ::testing::Test {
 protected:
  FakeBrowser browser_;
  BrowserPopover popover_{browser_};
};

TEST_F(BrowserPopoverTest, startsAt400By400) {
  EXPECT_EQ(browser_.actions, std::vector<std::string>{"resize 400x400"});
}

TEST_F(BrowserPopoverTest, messagesWithoutDataCallTheScriptWithTheNameOnly) {
  popover_.sendPopupMessage("pausePopup", std::nullopt);
  EXPECT_EQ(browser_.popup_scripts,
            std::vector<std::string>{"KvPopup.handleNativeMessage('pausePopup')"});
}

// What the page decodes from the second argument is the dictionary that was sent, whatever its
// strings hold.
TEST_F(BrowserPopoverTest, dataTravelsAsBase64OfCompactJson) {
  const util::Json data = {{"text", "it's \"quoted\" \\ back\nline Ärzte 日本"}, {"n", 1}};
  popover_.sendPopupMessage("showSecret", data);
  ASSERT_EQ(browser_.popup_scripts.size(), 1u);
  const auto& script = browser_.popup_scripts[0];
  EXPECT_TRUE(script.starts_with("KvPopup.handleNativeMessage('showSecret','")) << script;
  EXPECT_EQ(script.find('\n'), std::string::npos);
  const auto call = console::parsePopupScript(script);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->json_text, util::dumpCompact(data));
}

}  // namespace
}  // namespace extension
