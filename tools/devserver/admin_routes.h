#pragma once

#include "devserver/accounts.h"
#include "devserver/exchange.h"
#include "devserver/faults.h"
#include "devserver/request_log.h"
#include "devserver/vault.h"

namespace devserver {

// The test and demo controls under /admin/ (docs/devserver.md): fault switches, the request
// record, vault reset, approval of access requests, expiry of access tokens. They need no token;
// the server listens on loopback only.
class AdminRoutes {
 public:
  AdminRoutes(Vault& vault, Accounts& accounts, FaultTable& faults, RequestLog& log)
      : vault_(vault), accounts_(accounts), faults_(faults), log_(log) {}

  Reply handle(const Request& request) const;

 private:
  Vault& vault_;
  Accounts& accounts_;
  FaultTable& faults_;
  RequestLog& log_;
};

}  // namespace devserver
