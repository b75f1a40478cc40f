#pragma once

#include <memory>
#include <string>

#include "extension/sharing/sharing.h"

namespace extension {

class ApiClient;

// A secret's shares with users and with user groups, read from the server and changed there
// (docs/secret-operations.md). The extension only relays: what a share list holds and what a
// change says is the server's and the full-tab view's business.
//
// Reading sends both reads at once and answers when both replies are in: "showSharingDetails"
// {"usersData", "userGropusData"} (sic), without "userGropusData" when only that read failed;
// "error" {"info": the server's message} when the user read failed. A change answers
// "sharingStatus" {"status": Boolean}. A reply that is not the server's envelope counts as a
// failed one, so that the page is never left waiting; without a token nothing is sent and
// nothing answered. Replies arrive on the main thread; main-thread only.
class ServerSharing final : public Sharing {
 public:
  explicit ServerSharing(ApiClient& api) : api_(api) {}

  void getShareSecretData(const Requester& requester, const std::string& secret_id) override;
  void sharePasswords(const Requester& requester, const std::string& secret_id,
                      const util::Json& parameter) override;
  void sharePasswordsUG(const Requester& requester, const std::string& secret_id,
                        const util::Json& parameter) override;

 private:
  void change(const Requester& requester, std::string path, const util::Json& parameter);

  ApiClient& api_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace extension
