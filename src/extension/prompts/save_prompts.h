#pragma once

#include "extension/core/payload.h"
#include "platform/browser.h"
#include "util/json.h"

namespace extension {

// The save and update prompts that offer to keep credentials the user typed.
class SavePrompts {
 public:
  enum class Frame { save, update };

  virtual ~SavePrompts() = default;
  virtual void saveOrUpdateSecret(const platform::Page& page, const util::Json& user_info) = 0;
  virtual void saveFrameLoaded(const platform::Page& page, const Payload& user_info) = 0;
  virtual void updateFrameLoaded(const platform::Page& page, const Payload& user_info) = 0;
  // The key the prompt's frame encrypts the new secret with.
  virtual void sendFrameKey(const platform::Page& page, Frame frame, bool is_shared) = 0;
  virtual void storePendingPrompt(const platform::Tab& tab, const Payload& user_info) = 0;
  virtual void discardPendingPrompt(const platform::Tab& tab) = 0;
};

}  // namespace extension
