/*
 * Interface for the never-save URL list and for a secret's attached files; sending the list takes
 * only the requester, and a file is named by secret id and file id.
 */
#pragma once

#include <string>

#include "extension/core/payload.h"
#include "extension/core/requester.h"

namespace extension {

// The never-save list and secrets' attached files.
class NeverSaveAndFiles {
 public:
  virtual ~NeverSaveAndFiles() = default;
  // "populateNeverSaveUrls".
  virtual void sendNeverSaveUrls(const Requester& requester) = 0;
  virtual void deleteNeverSaveUrl(const Requester& requester, const Payload& user_info) = 0;
  virtual void neverSave(const Requester& requester, const Payload& user_info) = 0;
  virtual void getSecretFile(const Requester& requester, const std::string& secret_id,
                             const std::string& file_id) = 0;
};

}  // namespace extension
