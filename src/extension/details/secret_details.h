#pragma once

#include <functional>
#include <optional>
#include <string>

#include "extension/core/requester.h"
#include "util/json.h"

namespace extension {

// One secret's details, from the store or, when access-controlled, from the server.
class SecretDetails {
 public:
  // Receives the finished details; nothing when the server's answer held no readable secret.
  using DetailsCompletion = std::function<void(std::optional<util::Json> details)>;

  virtual ~SecretDetails() = default;
  // Builds the details of `secret_id` for `done`: at once from the store, or on the main thread
  // once the server answered for an access-controlled secret. `done` never runs when no stored
  // secret has that identifier or the server's reply is not a success.
  virtual void fetchSecretDetails(const std::string& secret_id, DetailsCompletion done) = 0;
  // "showSecret".
  virtual void showSecret(const Requester& requester, const std::string& secret_id) = 0;
  // "showEditSecret".
  virtual void showEditSecret(const Requester& requester, const std::string& secret_id) = 0;
  // The stored secretData of `secret_id`; nothing when there is none.
  virtual std::optional<std::string> getSecretData(const std::string& secret_id) = 0;
  // The details shown after a check-out of `secret_id`: the stored secret with the "secretData",
  // "customcolumn", "notes" and "requeststatus" that the check-out reply's `checkout` details
  // carry. Nothing when no stored secret has that identifier.
  virtual std::optional<util::Json> checkoutSecretDetails(const std::string& secret_id,
                                                          const util::Json& checkout) = 0;
};

}  // namespace extension
