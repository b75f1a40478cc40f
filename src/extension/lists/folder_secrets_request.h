#pragma once

#include <functional>
#include <optional>
#include <string>

#include "extension/api/api_client.h"
#include "util/json.h"

namespace extension {

// Asks the server for the secrets of folder `folder_id` (the folder view). `done` runs on the
// main thread with the reply's details when the reply was a success, or with nothing when the
// request or the reply failed.
void requestFolderSecrets(ApiClient& api, const std::string& folder_id,
                          std::function<void(std::optional<util::Json> details)> done);

}  // namespace extension
