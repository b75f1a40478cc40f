#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "extension/lists/secret_listing.h"
#include "platform/log.h"
#include "util/json.h"

namespace store {
class KvDB;
class ReferenceQuery;
class SecretQuery;
}  // namespace store

namespace extension {

// The secret lists of pages and the popup, answered from the local store (SecretQuery): the
// vault's pages ("populateSecrets"), the folder being viewed ("populateFolderSecrets",
// "loadFolderSecrets") and the secrets of a page's domain ("show_secrets_list_for_frame").
// The vocabulary is in docs/page-messages.md. A list that has nothing to show is answered as
// each message's script expects: some with a reply carrying only "offSet", some not at all.
// Main-thread only.
class StoreSecretListing final : public SecretListing {
 public:
  // Asks the server for the secrets of folder `folder_id` (the folder-view list). `done` runs on
  // the main thread with the reply's details when the reply was a success (a list reply's
  // details are {"data": list}), or with nothing when the request failed.
  using FolderSecretsRequest = std::function<void(
      const std::string& folder_id, std::function<void(std::optional<util::Json> details)> done)>;

  struct Services {
    store::KvDB& db;
    store::SecretQuery& secrets;
    store::ReferenceQuery& reference;
    platform::Log& log;
    // Empty where no server can be asked: "getFolderSecrets" is then logged and unanswered.
    FolderSecretsRequest request_folder_secrets{};
    // Replaces the folder being viewed by the server's folder-view `list`; false when it could
    // not be stored. The vault load's writer owns that mapping.
    std::function<bool(const util::Json& list)> store_folder_secrets{};
  };

  explicit StoreSecretListing(Services services) : services_(std::move(services)) {}

  void sendFirstPage(const Requester& requester) override;
  void sendSecretsPage(const Requester& requester, const PageQuery& query) override;
  void sendCurrentFolderSecrets(const Requester& requester, const PageQuery& query) override;
  void fetchFolderSecrets(const Requester& requester, const std::string& folder_id) override;
  void sendSecretsForFrame(const Requester& requester, const FrameQuery& query) override;

  // "populateSecrets" for a page: the secrets matching `search` and `filter`, page
  // `page_number` (all of them without one), with "offSet", "secretTypes", "limit",
  // "ALLOW_ADD_SECRETS" and "ALLOW_SHARING_SECRETS". Nothing matching: the console line
  // "No Secrets" and no message.
  void populateSecretsForPage(const Requester& page, const std::optional<std::string>& search,
                              const std::optional<std::string>& filter,
                              std::optional<std::int64_t> page_number);
  // The same for the popup, without search, filter or "limit".
  void populateSecretsForPopup(const Requester& popup, std::int64_t page_number);

  // Stores the folder-view list of `details` ("data") as the folder being viewed and answers
  // its secrets with "offSet" 0, "limit", "secretTypes" and "ALLOW_SHARING_SECRETS"; nothing for
  // an empty folder or when the folder could not be stored.
  std::optional<util::Json> buildFolderSecretsReply(const util::Json& details);

 private:
  // The entries each kind of list reply adds to the list, in its own order.
  enum class ReplyKind { page, popup, folder };
  void addListData(util::Json& reply, ReplyKind kind, std::optional<std::int64_t> offset);

  Services services_;
};

}  // namespace extension
