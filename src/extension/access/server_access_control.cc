/*
 * Carries out each access-control operation as one API call and turns the reply envelope into one
 * page message, or none. call is the shared path: it sends the request, drops the reply when this
 * object is gone or the body is no envelope, and otherwise passes on the details of a success or
 * nothing for a failure. Each operation then decides what a failure sends to the requester.
 */
#include "extension/access/server_access_control.h"

#include "extension/access/access_names.h"
#include "extension/api/api_client.h"
#include "extension/api/api_endpoints.h"
#include "extension/api/json_string.h"
#include "extension/api/reply_envelope.h"
#include "extension/core/page_message_names.h"

namespace extension {
namespace {

namespace n = names;

}  // namespace

void ServerAccessControl::call(std::string_view method, std::string path,
                               const std::optional<util::Json>& parameters, Answer answer) {
  auto& api = services_.api;
  // The callback holds only a weak pointer to alive_, so a reply that arrives after this object is
  // destroyed is dropped. This guards answer callbacks that capture this.
  api.sendAPIRequest(method, api.apiBaseURL() + path, parameters,
                     [alive = std::weak_ptr<bool>(alive_),
                      answer = std::move(answer)](std::optional<std::string> body) {
                       if (!alive.lock()) {
                         return;
                       }
                       auto envelope = parseEnvelope(body);
                       // With no reply, or a body that is not an envelope, nothing is answered at
                       // all.
                       if (!envelope) {
                         return;
                       }
                       // A success without details counts as a failure.
                       if (envelope->success && envelope->details) {
                         answer(std::move(envelope->details));
                       } else {
                         answer(std::nullopt);
                       }
                     });
}

void ServerAccessControl::requestSecretAccess(const Requester& requester,
                                              const std::string& secret_id,
                                              const util::Json& data) {
  // The request data goes as one form field that holds its JSON text.
  const util::Json parameters{{api::kInputData, jsonString(data, services_.log)}};
  call("PUT", api::requestAccessPath(secret_id), parameters,
       [requester](std::optional<util::Json> details) {
         if (details) {
           requester.send(n::kShowAccessControlPending, details);
         } else {
           requester.send(n::kError, util::Json{{n::kKeyMessage, n::kErrorSendingAccessRequest}});
         }
       });
}

void ServerAccessControl::checkOutSecret(const Requester& requester, const std::string& request_id,
                                         const std::string& secret_id) {
  call("PUT", api::checkoutPath(request_id), std::nullopt,
       [this, requester, secret_id](std::optional<util::Json> details) {
         if (!details) {
           return;
         }
         // The details to show come from checkout_details, and nothing is sent when it knows no
         // such secret.
         if (auto shown = services_.checkout_details(secret_id, *details)) {
           requester.send(n::kShowSecret, shown);
         }
       });
}

void ServerAccessControl::checkInSecret(const Requester& requester, const std::string& request_id) {
  call("PUT", api::checkinPath(request_id), std::nullopt,
       [requester](std::optional<util::Json> details) {
         if (details) {
           requester.send(n::kHideSecretDetails, details);
         }
       });
}

void ServerAccessControl::getRequestDetails(const Requester& requester,
                                            const std::string& request_id) {
  call("GET", api::accessRequestPath(request_id), std::nullopt,
       [requester](std::optional<util::Json> details) {
         // details may be empty: a failure still answers, just without a payload.
         requester.send(n::kShowAccessRequestDetails, details);
       });
}

void ServerAccessControl::cancelAccessRequest(const Requester& requester,
                                              const std::string& request_id) {
  call("PUT", api::cancelAccessRequestPath(request_id), std::nullopt,
       [requester](std::optional<util::Json> details) {
         // As with request details, a refusal still sends the message, with no payload.
         requester.send(n::kAccessRequestCancelled, details);
       });
}

}  // namespace extension
