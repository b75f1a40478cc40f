/*
 * Feeds one sequence of well-formed and malformed script messages through the controller, then
 * checks in order which reached the log and which reached the recording command handler.
 */
#include "extension/popup/popover_controller.h"

#include <gtest/gtest.h>

#include "support/recording_log.h"
#include "support/recording_operations.h"

namespace extension {
namespace {

using testing_support::RecordingLog;
using testing_support::RecordingOperations;

class PopoverControllerTest : public ::testing::Test {
 protected:
  PopoverControllerTest() { popover_.setCommandHandler(commands_); }

  RecordingLog log_;
  RecordingOperations commands_;
  PopoverController popover_{log_};
};

TEST_F(PopoverControllerTest, scriptMessagesReachTheCommandHandlerOrTheLog) {
  popover_.didReceiveScriptMessage("print", R"(a "line")");
  popover_.didReceiveScriptMessage("print", util::Json{{"message", "sync"}});
  popover_.didReceiveScriptMessage("popup", {{"message", "sync"}, {"data", {{"k", 1}}}});
  // A non-object data value still delivers the command, with no data.
  popover_.didReceiveScriptMessage("popup", {{"message", "getSecrets"}, {"data", "not a dict"}});
  // The handler name does not gate commands; only print is special.
  popover_.didReceiveScriptMessage("anything", {{"message", "signOut"}});
  // A missing message key, a non-string message and a non-object body each produce nothing.
  popover_.didReceiveScriptMessage("popup", {{"data", {{"k", 1}}}});
  popover_.didReceiveScriptMessage("popup", {{"message", 5}});
  popover_.didReceiveScriptMessage("popup", "sync");
  popover_.viewDidAppear();

  EXPECT_EQ(log_.lines, (std::vector<std::string>{R"(a "line")", R"({"message":"sync"})"}));
  EXPECT_EQ(commands_.calls,
            (std::vector<std::string>{
                R"(handlePopupCommand sync {"k":1})", "handlePopupCommand getSecrets none",
                "handlePopupCommand signOut none", "handlePopupCommand checkLogin none"}));
}

}  // namespace
}  // namespace extension
