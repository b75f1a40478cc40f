#include "platform/desktop_pasteboard.h"

#include <gtest/gtest.h>

#include "platform/in_memory_pasteboard.h"
#include "platform/xcb_pasteboard.h"
#include "support/recording_log.h"
#include "support/xvfb_display.h"

namespace platform {
namespace {

TEST(InMemoryPasteboardTest, holdsTheLastCopyUntilCleared) {
  InMemoryPasteboard pasteboard;
  EXPECT_EQ(pasteboard.currentText(), std::nullopt);
  pasteboard.copySecret("first");
  pasteboard.copySecret("second");
  EXPECT_EQ(pasteboard.currentText(), "second");
  pasteboard.clear();
  EXPECT_EQ(pasteboard.currentText(), std::nullopt);
}

TEST(DesktopPasteboardTest, withoutADisplayTheClipboardStaysInsideAndThatIsLoggedOnce) {
  struct Case {
    const char* display;
    const char* logged;
  };
  const Case cases[] = {
      {nullptr, "no X display (DISPLAY is not set)"},
      {"", "no X display (DISPLAY is not set)"},
      {":65000", "X display \":65000\" does not connect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    testing_support::RecordingLog log;
    const auto pasteboard = makeDesktopPasteboard(log, c.display);
    EXPECT_NE(dynamic_cast<InMemoryPasteboard*>(pasteboard.get()), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_TRUE(log.contains("stay inside keyrona-extension"));
  }
}

TEST(DesktopPasteboardTest, aDisplayThatConnectsGetsTheXPasteboardSilently) {
  if (!testing_support::XvfbDisplay::installed()) {
    GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
  }
  std::string error;
  const auto display = testing_support::XvfbDisplay::start(error);
  ASSERT_TRUE(display) << error;
  testing_support::RecordingLog log;
  const auto pasteboard = makeDesktopPasteboard(log, display->name().c_str());
  EXPECT_NE(dynamic_cast<XcbPasteboard*>(pasteboard.get()), nullptr);
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace platform
