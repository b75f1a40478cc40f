#pragma once

#include <optional>

#include "devserver/accounts.h"
#include "devserver/route.h"

namespace devserver {

// Maps the accounts server's four paths (docs/devserver.md) to Accounts. Errors are OAuth
// error objects, {"error": code}, not envelopes.
class AccountsRoutes {
 public:
  explicit AccountsRoutes(Accounts& accounts) : accounts_(accounts) {}

  std::optional<Route> match(const Request& request) const;

 private:
  Accounts& accounts_;
};

}  // namespace devserver
