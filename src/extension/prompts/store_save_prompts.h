#pragma once

#include <string>
#include <unordered_map>

#include "extension/core/session_state.h"
#include "extension/prompts/save_prompts.h"
#include "platform/log.h"
#include "util/json.h"

namespace store {
class KvDB;
class ReferenceQuery;
class SecretQuery;
}  // namespace store

namespace extension {

// The save and update prompts (docs/page-messages.md): when the user submits credentials, offers
// to save them as a new secret or to update a stored one of the site, unless the user switched
// prompts off ("save_prompt") or asked never to save on the site; keeps each tab's prompt so
// that it shows again on the tab's next pages until it is closed; serves the prompts' frames.
// Every failure is silent. Main-thread only, like the pending prompts it keeps.
class StoreSavePrompts final : public SavePrompts {
 public:
  struct Services {
    const SessionState& session;
    store::KvDB& db;
    store::SecretQuery& secrets;
    store::ReferenceQuery& reference;
    platform::Log& log;
  };

  explicit StoreSavePrompts(Services services) : services_(services) {}

  void saveOrUpdateSecret(const platform::Page& page, const util::Json& user_info) override;
  void saveFrameLoaded(const platform::Page& page, const Payload& user_info) override;
  void updateFrameLoaded(const platform::Page& page, const Payload& user_info) override;
  void sendFrameKey(const platform::Page& page, Frame frame, bool is_shared) override;
  void storePendingPrompt(const platform::Tab& tab, const Payload& user_info) override;
  void discardPendingPrompt(const platform::Tab& tab) override;

  // Sends the prompt kept for `tab`, if any, to the tab's active page ("loadSaveUpdateFrame").
  // The prompt stays kept.
  void showPendingPrompt(const platform::Tab& tab);
  // Forgets every tab's prompt: the vault locked or the user signed out.
  void forgetAll() { pending_.clear(); }

 private:
  // True when `domain` is on the never-save list: an entry that is the domain, or a URL on
  // that site, ignoring letter case and one leading "www.".
  bool neverSaveOn(const std::string& domain);

  Services services_;
  std::unordered_map<std::string, util::Json> pending_;  // by tab identifier
};

}  // namespace extension
