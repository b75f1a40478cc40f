#pragma once

#include <string>

#include "extension/core/requester.h"

namespace extension {

// The unlocked vault's keys as a page or the popup hands them over.
class VaultKeys {
 public:
  virtual ~VaultKeys() = default;
  // Stores the session keys and shows the unlocked vault.
  virtual void storeKeys(const std::string& master_key, const std::string& org_key,
                         const Requester& requester) = 0;
};

}  // namespace extension
