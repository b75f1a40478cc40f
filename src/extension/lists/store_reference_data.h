#pragma once

#include <cstdint>
#include <string>

#include "extension/lists/reference_data.h"

namespace store {
class ReferenceQuery;
}

namespace extension {

// Folders, secret types and password policies for pages and the popup, answered from the
// local store (ReferenceQuery). The vocabulary is in docs/page-messages.md. Main-thread only.
class StoreReferenceData final : public ReferenceData {
 public:
  explicit StoreReferenceData(store::ReferenceQuery& query) : query_(query) {}

  // {"folders", "queriedFor", "padding"}; without a payload when the folder has no children.
  void sendChildFolders(const Requester& requester, const std::string& folder_id,
                        std::int64_t padding) override;
  // {"folders" (left out when none), "padding": 0, "queriedFor": "0"}.
  void sendFolderSearch(const Requester& requester, const std::string& text) override;
  // {"policies"}; nothing when there are none.
  void sendPasswordPolicies(const Requester& requester) override;
  void sendAddFormData(const Requester& requester) override;

 private:
  store::ReferenceQuery& query_;
};

}  // namespace extension
