/*
 * Sends the folder-view GET for one folder and reduces the reply envelope to its details for the
 * caller.
 */
#include "extension/lists/folder_secrets_request.h"

#include "extension/api/api_endpoints.h"
#include "extension/api/reply_envelope.h"

namespace extension {

void requestFolderSecrets(ApiClient& api, const std::string& folder_id,
                          std::function<void(std::optional<util::Json> details)> done) {
  api.sendAPIRequest("GET", api.apiBaseURL() + api::folderSecretsPath(folder_id), std::nullopt,
                     [done = std::move(done)](std::optional<std::string> body) {
                       auto envelope = parseEnvelope(body);
                       // A body that does not parse, an unsuccessful reply and one without details
                       // all give nothing, so done cannot tell them apart.
                       if (!envelope || !envelope->success || !envelope->details) {
                         done(std::nullopt);
                         return;
                       }
                       done(std::move(envelope->details));
                     });
}

}  // namespace extension
