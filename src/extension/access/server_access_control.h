#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "extension/access/access_control.h"
#include "platform/log.h"
#include "util/json.h"

namespace extension {

class ApiClient;

// Access requests, check-out and check-in of access-controlled secrets: each page message is
// one call to the server's access-control resource and one answer (docs/secret-details.md).
// The server keeps the requests' states; nothing of them is kept here, and the store is not
// changed. What a failure answers differs by operation: a failed access request answers
// "error", request details and cancel answer without a payload, check-out and check-in answer
// nothing. A reply that is no envelope at all (no reply, not JSON) is never answered. Replies
// arrive on the main thread; main-thread only.
class ServerAccessControl final : public AccessControl {
 public:
  // The details to show after a check-out of `secret_id` whose reply details are `checkout`;
  // nothing when there is no such secret. The secret details own that dictionary.
  using CheckoutDetails = std::function<std::optional<util::Json>(const std::string& secret_id,
                                                                  const util::Json& checkout)>;

  struct Services {
    ApiClient& api;
    CheckoutDetails checkout_details;
    platform::Log& log;
  };

  explicit ServerAccessControl(Services services) : services_(std::move(services)) {}

  // "showAccessControlPending" with the reply's details; "error" {"message": "Error sending
  // access request"} when the server refused.
  void requestSecretAccess(const Requester& requester, const std::string& secret_id,
                           const util::Json& data) override;
  // "showSecret" with the check-out details.
  void checkOutSecret(const Requester& requester, const std::string& request_id,
                      const std::string& secret_id) override;
  // "hideSecretDetails" with the reply's details.
  void checkInSecret(const Requester& requester, const std::string& request_id) override;
  // "showAccessRequestDetails", with the reply's details on success.
  void getRequestDetails(const Requester& requester, const std::string& request_id) override;
  // "accessRequestCancelled", with the reply's details on success.
  void cancelAccessRequest(const Requester& requester, const std::string& request_id) override;

 private:
  // The envelope's outcome as the operations read it: the details of a success, or a failure.
  using Answer = std::function<void(std::optional<util::Json> success_details)>;
  // Sends `method` to `path` and hands a reply in the envelope to `answer`.
  void call(std::string_view method, std::string path, const std::optional<util::Json>& parameters,
            Answer answer);

  Services services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace extension
