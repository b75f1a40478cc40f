#pragma once

#include <optional>

#include "devserver/accounts.h"
#include "devserver/route.h"
#include "devserver/vault.h"

namespace devserver {

// Maps the password API's paths (docs/devserver.md) to the vault's operations and wraps their
// answers in the reply envelope. Every request needs a valid access token in
// "Authorization: Nerova-oauthtoken <token>", else it gets a failure envelope with HTTP 401.
class ApiRoutes {
 public:
  ApiRoutes(Vault& vault, const Accounts& accounts) : vault_(vault), accounts_(accounts) {}

  // The endpoint for `request`, or nothing when it names none.
  std::optional<Route> match(const Request& request) const;

 private:
  Vault& vault_;
  const Accounts& accounts_;
};

}  // namespace devserver
