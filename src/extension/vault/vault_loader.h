#pragma once

#include "extension/core/requester.h"

namespace extension {

// Loads the vault from the server into the store.
class VaultLoader {
 public:
  virtual ~VaultLoader() = default;
  virtual void loadVaultData(const Requester& requester) = 0;
  // The popup's "sync": the load when the network is reachable; otherwise the first page of
  // the stored list, then "offlineMode".
  virtual void syncPopup(const Requester& popup) = 0;
};

}  // namespace extension
