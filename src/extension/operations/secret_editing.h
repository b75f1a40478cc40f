#pragma once

#include <string>

#include "extension/core/requester.h"
#include "util/json.h"

namespace extension {

// Adds, edits and deletes secrets on the server and mirrors them into the store.
class SecretEditing {
 public:
  virtual ~SecretEditing() = default;
  virtual void addSecret(const Requester& requester, const util::Json& user_info) = 0;
  virtual void saveEditedSecret(const Requester& requester, const util::Json& user_info) = 0;
  virtual void deleteSecret(const Requester& requester, const std::string& secret_id) = 0;
};

}  // namespace extension
