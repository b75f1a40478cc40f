/*
 * An abstract interface for the access-control operations a page can ask for: requesting access to
 * a secret, checking it out and in, reading a request's details and cancelling a request. Each
 * call takes the requester that any answer goes back to.
 */
#pragma once

#include <string>

#include "extension/core/requester.h"
#include "util/json.h"

namespace extension {

// Access requests for access-controlled secrets, check-out and check-in.
class AccessControl {
 public:
  // Virtual, so an implementation can be destroyed through this interface.
  virtual ~AccessControl() = default;
  virtual void requestSecretAccess(const Requester& requester, const std::string& secret_id,
                                   const util::Json& data) = 0;
  virtual void checkOutSecret(const Requester& requester, const std::string& request_id,
                              const std::string& secret_id) = 0;
  virtual void checkInSecret(const Requester& requester, const std::string& request_id) = 0;
  virtual void getRequestDetails(const Requester& requester, const std::string& request_id) = 0;
  virtual void cancelAccessRequest(const Requester& requester, const std::string& request_id) = 0;
};

}  // namespace extension
