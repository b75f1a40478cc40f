#pragma once

#include <string>

#include "extension/core/requester.h"
#include "util/json.h"

namespace extension {

// A secret's shares with users and user groups.
class Sharing {
 public:
  virtual ~Sharing() = default;
  virtual void getShareSecretData(const Requester& requester, const std::string& secret_id) = 0;
  // `parameter` becomes the request's "INPUT_DATA".
  virtual void sharePasswords(const Requester& requester, const std::string& secret_id,
                              const util::Json& parameter) = 0;
  virtual void sharePasswordsUG(const Requester& requester, const std::string& secret_id,
                                const util::Json& parameter) = 0;
};

}  // namespace extension
