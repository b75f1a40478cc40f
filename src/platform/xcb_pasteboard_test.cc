#include "platform/xcb_pasteboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "support/recording_log.h"
#include "support/xclip_client.h"
#include "support/xvfb_display.h"

namespace platform {
namespace {

using testing_support::XclipClient;
using testing_support::XvfbDisplay;

// Polls `condition` until it holds or the deadline passes.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::set<std::string> lines(const std::string& text) {
  std::set<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    result.insert(line);
  }
  return result;
}

// A display of its own per test, the pasteboard on it, and xclip as the other program.
class XcbPasteboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbDisplay::installed()) {
      GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    }
    ASSERT_TRUE(XclipClient::installed()) << "xclip is not installed (scripts/install-deps)";
    std::string error;
    display_ = XvfbDisplay::start(error);
    ASSERT_TRUE(display_) << error;
    pasteboard_ = XcbPasteboard::connect(log_, display_->name().c_str());
    ASSERT_TRUE(pasteboard_);
    xclip_.emplace(display_->name());
  }

  testing_support::RecordingLog log_;
  std::unique_ptr<XvfbDisplay> display_;
  std::unique_ptr<XcbPasteboard> pasteboard_;
  std::optional<XclipClient> xclip_;
};

TEST_F(XcbPasteboardTest, anotherProgramReadsTheTextUnderEachTextTargetAndTheSecretHint) {
  const std::string text = "correct horse battery";
  pasteboard_->copySecret(text);
  EXPECT_EQ(pasteboard_->currentText(), text);

  struct Case {
    std::string target;
    std::optional<std::string> read;
  };
  const Case cases[] = {
      {"", text},
      {"UTF8_STRING", text},
      {"text/plain;charset=utf-8", text},
      {"TEXT", text},
      {"STRING", text},
      {"x-kde-passwordManagerHint", "secret"},
      {"image/png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("target " + c.target);
    EXPECT_EQ(xclip_->read(c.target), c.read);
  }
  const auto targets = xclip_->read("TARGETS");
  ASSERT_TRUE(targets);
  const auto offered = lines(*targets);
  for (const char* target : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "TEXT", "STRING",
                             "x-kde-passwordManagerHint"}) {
    EXPECT_TRUE(offered.contains(target)) << target << " not in\n" << *targets;
  }
}

TEST_F(XcbPasteboardTest, aTextBeyondAsciiGoesOutAsUtf8AndNotAsLatin1String) {
  const std::string text = "Pässwörd ✓ 密码";
  pasteboard_->copySecret(text);
  EXPECT_EQ(xclip_->read("UTF8_STRING"), text);
  EXPECT_EQ(xclip_->read("text/plain;charset=utf-8"), text);
  EXPECT_EQ(xclip_->read("STRING"), std::nullopt);
  const auto targets = xclip_->read("TARGETS");
  ASSERT_TRUE(targets);
  EXPECT_TRUE(lines(*targets).contains("UTF8_STRING")) << *targets;
  EXPECT_FALSE(lines(*targets).contains("STRING")) << *targets;
}

TEST_F(XcbPasteboardTest, aSecondCopyReplacesTheFirst) {
  pasteboard_->copySecret("first");
  pasteboard_->copySecret("second");
  EXPECT_EQ(pasteboard_->currentText(), "second");
  EXPECT_EQ(xclip_->read(), "second");
}

TEST_F(XcbPasteboardTest, anotherProgramsCopyEndsOursAndClearingLeavesTheirText) {
  pasteboard_->copySecret("ours");
  xclip_->copy("other");
  EXPECT_TRUE(eventually([&] { return !pasteboard_->currentText(); }));
  pasteboard_->clear();
  EXPECT_EQ(xclip_->read(), "other");
}

TEST_F(XcbPasteboardTest, clearingGivesTheClipboardUpAndALaterCopyTakesItAgain) {
  pasteboard_->copySecret("ours");
  pasteboard_->clear();
  EXPECT_EQ(pasteboard_->currentText(), std::nullopt);
  EXPECT_EQ(xclip_->read(), std::nullopt);
  EXPECT_EQ(xclip_->read("TARGETS"), std::nullopt);

  pasteboard_->copySecret("again");
  EXPECT_EQ(xclip_->read(), "again");
}

TEST_F(XcbPasteboardTest, goingAwayGivesTheClipboardUp) {
  pasteboard_->copySecret("ours");
  pasteboard_.reset();
  EXPECT_TRUE(eventually([&] { return !xclip_->read("TARGETS"); }));
}

TEST_F(XcbPasteboardTest, aTextTooLargeForOneRequestIsNotCopiedAndClearsTheClipboardLoggingOnce) {
  pasteboard_->copySecret("small");
  const std::string huge(std::size_t{17} << 20, 'x');  // beyond BIG-REQUESTS' 16 MB
  pasteboard_->copySecret(huge);
  pasteboard_->copySecret(huge);
  EXPECT_EQ(pasteboard_->currentText(), std::nullopt);
  EXPECT_EQ(xclip_->read(), std::nullopt);
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_TRUE(log_.contains("more than the X display takes in one request"));

  pasteboard_->copySecret("small again");
  EXPECT_EQ(xclip_->read(), "small again");
}

TEST_F(XcbPasteboardTest, theDisplayGoingAwayEndsServingAndCopyingNeitherHangsNorHolds) {
  pasteboard_->copySecret("ours");
  xclip_.reset();
  display_.reset();
  EXPECT_TRUE(eventually([&] { return !pasteboard_->currentText(); }));
  pasteboard_->copySecret("later");
  pasteboard_->copySecret("later still");
  EXPECT_EQ(pasteboard_->currentText(), std::nullopt);
  EXPECT_EQ(log_.lines.size(), 1u);
  EXPECT_TRUE(log_.contains("the X display is gone"));
  pasteboard_.reset();  // returns: the X thread has ended
}

}  // namespace
}  // namespace platform
