/*
 * Checks PopoverController against a fake browser, which records resizes and popup scripts, a
 * recording log, and fake operations that record each command call. The fixture sets the command
 * handler in its constructor, so every test can reach it.
 */
#include "extension/popover_controller.h"

#include <gtest/gtest.h>

#include "console/frame_text.h"
#include "support/fake_browser.h"
#include "support/recording_log.h"
#include "support/recording_operations.h"

namespace extension {
namespace {

using testing_support::FakeBrowser;
using testing_support::RecordingLog;
using testing_support::RecordingOperations;

class PopoverControllerTest : public ::testing::Test {
 protected:
  PopoverControllerTest() { popover_.setCommandHandler(commands_); }

  FakeBrowser browser_;
  RecordingLog log_;
  RecordingOperations commands_;
  PopoverController popover_{browser_, log_};
};

TEST_F(PopoverControllerTest, startsAt400By400) {
  // Construction alone makes exactly one resize.
  EXPECT_EQ(browser_.actions, std::vector<std::string>{"resize 400x400"});
}

TEST_F(PopoverControllerTest, messagesWithoutDataCallTheScriptWithTheNameOnly) {
  popover_.sendPopupMessage("pausePopup", std::nullopt);
  EXPECT_EQ(browser_.popup_scripts,
            std::vector<std::string>{"KvPopup.handleNativeMessage('pausePopup')"});
}

// What the page decodes from the second argument is the dictionary that was sent, whatever its
// strings hold.
TEST_F(PopoverControllerTest, dataTravelsAsBase64OfCompactJson) {
  // The text holds a single quote, double quotes, a backslash, a line break and non-ASCII letters,
  // each of which would break a script if inserted raw.
  const util::Json data = {{"text", "it's \"quoted\" \\ back\nline Ärzte 日本"}, {"n", 1}};
  popover_.sendPopupMessage("showSecret", data);
  ASSERT_EQ(browser_.popup_scripts.size(), 1u);
  const auto& script = browser_.popup_scripts[0];
  EXPECT_TRUE(script.starts_with("KvPopup.handleNativeMessage('showSecret','")) << script;
  // No raw line break may reach the script.
  EXPECT_EQ(script.find('\n'), std::string::npos);
  // Decodes the second argument back; it must equal the compact JSON that was sent.
  const auto call = console::parsePopupScript(script);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->json_text, util::dumpCompact(data));
}

TEST_F(PopoverControllerTest, scriptMessagesReachTheCommandHandlerOrTheLog) {
  popover_.didReceiveScriptMessage("print", R"(a "line")");
  popover_.didReceiveScriptMessage("print", util::Json{{"message", "sync"}});
  popover_.didReceiveScriptMessage("popup", {{"message", "sync"}, {"data", {{"k", 1}}}});
  popover_.didReceiveScriptMessage("popup", {{"message", "getSecrets"}, {"data", "not a dict"}});
  // A handler other than "print" is treated like "popup".
  popover_.didReceiveScriptMessage("anything", {{"message", "signOut"}});
  popover_.didReceiveScriptMessage("popup", {{"data", {{"k", 1}}}});
  popover_.didReceiveScriptMessage("popup", {{"message", 5}});
  popover_.didReceiveScriptMessage("popup", "sync");
  popover_.viewDidAppear();

  // Only "print" bodies are logged. Bodies without a string "message", or that are not objects,
  // produce neither a log line nor a command.
  EXPECT_EQ(log_.lines, (std::vector<std::string>{R"(a "line")", R"({"message":"sync"})"}));
  EXPECT_EQ(commands_.calls,
            (std::vector<std::string>{
                R"(handlePopupCommand sync {"k":1})", "handlePopupCommand getSecrets none",
                "handlePopupCommand signOut none", "handlePopupCommand checkLogin none"}));
}

}  // namespace
}  // namespace extension
