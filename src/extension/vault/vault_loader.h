#pragma once

#include "extension/core/requester.h"

namespace extension {

// Loads the vault from the server into the store.
class VaultLoader {
 public:
  virtual ~VaultLoader() = default;
  virtual void loadVaultData(const Requester& requester) = 0;
};

}  // namespace extension
