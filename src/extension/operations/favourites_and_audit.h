/*
 * Interface through which requests to mark favourites and to record audit events reach their
 * handler, each with the requester and its payload.
 */
#pragma once

#include "extension/core/payload.h"
#include "extension/core/requester.h"

namespace extension {

// Favourite marks and audit events.
class FavouritesAndAudit {
 public:
  virtual ~FavouritesAndAudit() = default;
  virtual void changeFavorites(const Requester& requester, const Payload& user_info) = 0;
  virtual void auditSecretAccess(const Requester& requester, const Payload& user_info) = 0;
};

}  // namespace extension
