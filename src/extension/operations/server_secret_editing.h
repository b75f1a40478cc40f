#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "extension/core/popover.h"
#include "extension/operations/secret_editing.h"
#include "platform/browser.h"
#include "platform/log.h"
#include "platform/task_poster.h"
#include "store/records.h"
#include "util/json.h"

namespace store {
class KvDB;
class SecretSearchIndex;
}  // namespace store

namespace extension {

class ApiClient;
struct ReplyEnvelope;

// Adds, edits and deletes secrets on the server (docs/secret-operations.md) and mirrors the
// server's answer into the store at once, search index included, so that every list sees the
// change before the next vault load. The page's secret data passes through unread, except the
// edit's "secret_auto_id", which names the secret.
//
// A refusal answers "error" (the server's "result" for an add or an edit, {"info": "Error
// Deleting Secret"} for a delete) and leaves the store as it was; so does a reply that is not
// the server's envelope at all, so that the page is never left waiting. Without a token nothing
// is sent and nothing answered. Replies arrive on the main thread; main-thread only.
class ServerSecretEditing final : public SecretEditing {
 public:
  // The returned secret (folder-view keys) laid over `secret`; nothing when it names no secret.
  using ReturnedSecretMapping = std::function<std::optional<store::SecretAttributes>(
      const util::Json& returned, store::SecretAttributes secret)>;
  // Forgets what the save or update prompt keeps for `tab`, as closing the prompt does.
  using DiscardPendingPrompt = std::function<void(const platform::Tab& tab)>;

  struct Services {
    ApiClient& api;
    store::KvDB& db;
    store::SecretSearchIndex& index;
    ReturnedSecretMapping returned_secret;
    DiscardPendingPrompt discard_pending_prompt;
    // An edit from a page also tells the popup, after the current work item.
    PopupMessenger& popup;
    platform::TaskPoster& main_loop;
    platform::Log& log;
  };

  explicit ServerSecretEditing(Services services) : services_(std::move(services)) {}

  // "secretAdded" without payload.
  void addSecret(const Requester& requester, const util::Json& user_info) override;
  // "secretUpdated" with the returned secret; then "secretUpdated" without payload to the popup.
  void saveEditedSecret(const Requester& requester, const util::Json& user_info) override;
  // "secretDeleted" {"id": `secret_id`}.
  void deleteSecret(const Requester& requester, const std::string& secret_id) override;

  // Stores the returned secret: updates the stored secret with its identifier, or adds it. The
  // folder being viewed is updated too when it holds the secret. False, logged, when it names
  // no secret or the store refused.
  bool upsertSecret(const util::Json& returned);

 private:
  using Answer = std::function<void(const std::optional<ReplyEnvelope>& envelope)>;
  void call(std::string_view method, std::string path, const util::Json& parameters, Answer answer);
  // Runs what precedes a success answer to a page: the tab's prompt is done with.
  void discardPromptOf(const Requester& requester);
  void secretChanged(std::int64_t secret_id);

  Services services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace extension
