/*
 * Implements the SavePrompts and LoginPlayback interfaces with placeholders. Each override ignores
 * its arguments and only logs "<name> is not available yet", so a message routed to either target
 * is logged and gets no answer. Because the class derives from both interfaces, one object can be
 * bound to both router targets. It holds only a reference to the log, which must outlive it.
 */
#pragma once

#include <string_view>

#include "extension/core/router_targets.h"
#include "platform/log.h"

namespace extension {

// Stands in for the operations that have no implementation: each logs one line naming itself
// and answers nothing. The composition root points a router target here until its subsystem
// implements the interface.
class UnbuiltOperations final : public SavePrompts, public LoginPlayback {
 public:
  // Explicit so a log reference is never silently converted into an operations object.
  explicit UnbuiltOperations(platform::Log& log) : log_(log) {}

  void saveOrUpdateSecret(const platform::Page&, const util::Json&) override {
    unavailable("saveOrUpdateSecret");
  }
  void saveFrameLoaded(const platform::Page&, const Payload&) override {
    unavailable("saveFrameLoaded");
  }
  void updateFrameLoaded(const platform::Page&, const Payload&) override {
    unavailable("updateFrameLoaded");
  }
  void sendFrameKey(const platform::Page&, Frame, bool) override { unavailable("sendFrameKey"); }
  void storePendingPrompt(const platform::Tab&, const Payload&) override {
    unavailable("storePendingPrompt");
  }
  void discardPendingPrompt(const platform::Tab&) override { unavailable("discardPendingPrompt"); }

  void startLogin(const util::Json&, const platform::Page&) override { unavailable("startLogin"); }
  // The requester, popup or page, receives no reply.
  void startNewTabLogin(const Payload&, const Requester&) override {
    unavailable("startNewTabLogin");
  }
  void resumeInTab(const platform::Tab&, const platform::Page&, const Payload&) override {
    unavailable("resumeInTab");
  }
  void formPageInTab(const platform::Tab&, const platform::Page&) override {
    unavailable("formPageInTab");
  }
  void advancePlayback(const util::Json&, const platform::Page&) override {
    unavailable("advancePlayback");
  }
  void markReloading(const platform::Tab&) override { unavailable("markReloading"); }
  // For example, this logs "endPlayback is not available yet".
  void endPlayback(const platform::Tab&) override { unavailable("endPlayback"); }

 private:
  // Builds a new string because the log takes one whole line.
  void unavailable(std::string_view operation) {
    log_.line(std::string(operation) + " is not available yet");
  }

  // Not owned; bound at construction and never rebound.
  platform::Log& log_;
};

}  // namespace extension
