#pragma once

#include <cstdint>
#include <string>

#include "extension/core/requester.h"

namespace extension {

// Folders, secret types and password policies.
class ReferenceData {
 public:
  virtual ~ReferenceData() = default;
  // "populateFoldersData" for the children of `folder_id`.
  virtual void sendChildFolders(const Requester& requester, const std::string& folder_id,
                                std::int64_t padding) = 0;
  // "populateFoldersData" for folders whose name contains `text`.
  virtual void sendFolderSearch(const Requester& requester, const std::string& text) = 0;
  // "showPasswordGenerator" with every policy.
  virtual void sendPasswordPolicies(const Requester& requester) = 0;
  // "addFormData".
  virtual void sendAddFormData(const Requester& requester) = 0;
};

}  // namespace extension
