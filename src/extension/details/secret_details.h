#pragma once

#include <string>

#include "extension/core/requester.h"

namespace extension {

// One secret's details, from the store or, when access-controlled, from the server.
class SecretDetails {
 public:
  virtual ~SecretDetails() = default;
  // "showSecret".
  virtual void showSecret(const Requester& requester, const std::string& secret_id) = 0;
  // "showEditSecret".
  virtual void showEditSecret(const Requester& requester, const std::string& secret_id) = 0;
};

}  // namespace extension
