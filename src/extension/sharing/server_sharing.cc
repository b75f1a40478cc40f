/*
 * Relays a secret's share lists and share changes between a page and the server. A read sends two
 * GETs whose callbacks share one SharingJoin; the join counts down the replies and answers once
 * both are in. A change sends one PUT and answers with whether the envelope reports success. Every
 * callback holds only a weak reference to alive_, so replies that arrive after this object is gone
 * are dropped untouched.
 */
#include "extension/sharing/server_sharing.h"

#include "extension/api/api_client.h"
#include "extension/api/api_endpoints.h"
#include "extension/api/reply_envelope.h"
#include "extension/core/page_message_names.h"

namespace extension {
namespace {

namespace n = names;

constexpr std::string_view kShowSharingDetails = "showSharingDetails";
constexpr std::string_view kSharingStatus = "sharingStatus";
constexpr std::string_view kKeyUsersData = "usersData";
constexpr std::string_view kKeyUserGroupsData = "userGropusData";  // sic
constexpr std::string_view kKeyStatus = "status";
constexpr std::string_view kKeyMessage = "message";

// The two reads of one secret's shares, joined: the answer goes out when both are in.
struct SharingJoin {
  explicit SharingJoin(Requester to) : requester(std::move(to)) {}

  // pending starts at 2, so the first reply returns here and the second one sends, whichever order
  // they arrive in.
  void finishOne() {
    if (--pending > 0) {
      return;
    }
    // The user read decides the answer. With usersData the page gets the details, possibly without
    // the group list. Without it the page gets errors, which is {} when the failed reply had no
    // string message.
    if (details.contains(std::string(kKeyUsersData))) {
      requester.send(kShowSharingDetails, details);
    } else {
      requester.send(n::kError, errors);
    }
  }

  Requester requester;
  util::Json details = util::Json::object();
  util::Json errors = util::Json::object();
  int pending = 2;
};

// The server's details when the reply is a success with details.
std::optional<util::Json> successDetails(const std::optional<ReplyEnvelope>& envelope) {
  // A success without details counts as no details, so the caller treats it as a failed read.
  if (envelope && envelope->success && envelope->details) {
    return envelope->details;
  }
  return std::nullopt;
}

// The "message" text of a failed reply's result, if it has one.
const util::Json* messageOf(const std::optional<ReplyEnvelope>& envelope) {
  if (!envelope) {
    return nullptr;
  }
  // Only a string "message" is passed on; a number or an object under that key gives nullptr.
  const auto message = envelope->result.find(std::string(kKeyMessage));
  if (message == envelope->result.end() || !message->is_string()) {
    return nullptr;
  }
  return &*message;
}

}  // namespace

void ServerSharing::getShareSecretData(const Requester& requester, const std::string& secret_id) {
  // Both callbacks share the join, so it lives until the last of them has run.
  auto join = std::make_shared<SharingJoin>(requester);
  const auto alive = std::weak_ptr<bool>(alive_);
  api_.sendAPIRequest("GET", api_.apiBaseURL() + api::userSharingPath(secret_id), std::nullopt,
                      [alive, join](std::optional<std::string> body) {
                        if (!alive.lock()) {
                          return;
                        }
                        const auto envelope = parseEnvelope(body);
                        if (auto details = successDetails(envelope)) {
                          join->details[std::string(kKeyUsersData)] = std::move(*details);
                        } else if (const util::Json* message = messageOf(envelope)) {
                          join->errors[std::string(n::kKeyInfo)] = *message;
                        } else {
                          join->errors.erase(std::string(n::kKeyInfo));
                        }
                        join->finishOne();
                      });
  api_.sendAPIRequest("GET", api_.apiBaseURL() + api::userGroupSharingPath(secret_id), std::nullopt,
                      [alive, join](std::optional<std::string> body) {
                        if (!alive.lock()) {
                          return;
                        }
                        // A failed group read only drops the group list; it never turns the answer
                        // into an error.
                        if (auto details = successDetails(parseEnvelope(body))) {
                          join->details[std::string(kKeyUserGroupsData)] = std::move(*details);
                        } else {
                          join->details.erase(std::string(kKeyUserGroupsData));
                        }
                        join->finishOne();
                      });
}

// The two change commands differ only in the path: the secret's user list or its user-group list.
void ServerSharing::sharePasswords(const Requester& requester, const std::string& secret_id,
                                   const util::Json& parameter) {
  change(requester, api::userSharingPath(secret_id), parameter);
}

void ServerSharing::sharePasswordsUG(const Requester& requester, const std::string& secret_id,
                                     const util::Json& parameter) {
  change(requester, api::userGroupSharingPath(secret_id), parameter);
}

void ServerSharing::change(const Requester& requester, std::string path,
                           const util::Json& parameter) {
  // The page's text goes to the server byte for byte; any other value as its compact JSON.
  const util::Json parameters{{api::kInputData, parameter}};
  api_.sendAPIRequest(
      "PUT", api_.apiBaseURL() + path, parameters,
      [alive = std::weak_ptr<bool>(alive_), requester](std::optional<std::string> body) {
        if (!alive.lock()) {
          return;
        }
        const auto envelope = parseEnvelope(body);
        // An unreadable reply parses to no envelope and reports status false.
        requester.send(kSharingStatus, util::Json{{kKeyStatus, envelope && envelope->success}});
      });
}

}  // namespace extension
