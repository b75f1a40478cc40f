/*
 * Implements the life of an access request on the development server as a table-driven state
 * machine. nextRequestStatus looks up the pair of state and action in kTransitions, and otherwise
 * builds a 409 reply from kRefusals. requestAccess creates a request from the state its secret
 * shows. checkOut, checkIn, cancelRequest and decideRequest go through advance, which finds the
 * request, applies the move, mirrors the result on the secret with showOnSecret, and lets a lambda
 * add fields to the reply. requestDetails only reads.
 */
#include "devserver/access_requests.h"

#include <string>

#include "devserver/vault.h"

namespace devserver {
namespace {

constexpr int kNotFound = 404;
constexpr int kConflict = 409;

// The moves a request may make; any other is refused.
struct Transition {
  int from;
  RequestAction action;
  int to;
};

// Matched on both state and action, and each pair appears once, so the first hit is the answer; a
// state not listed as a `from`, such as an unknown number, has no moves at all.
constexpr Transition kTransitions[] = {
    {kNoRequest, RequestAction::request, kRequestPending},
    {kRequestPending, RequestAction::approve, kRequestApproved},
    {kRequestPending, RequestAction::reject, kRequestRejected},
    {kRequestPending, RequestAction::cancel, kRequestCancelled},
    {kRequestApproved, RequestAction::cancel, kRequestCancelled},
    {kRequestApproved, RequestAction::check_out, kCheckedOut},
    {kCheckedOut, RequestAction::check_out, kCheckedOut},  // checked out again, e.g. on reload
    {kCheckedOut, RequestAction::check_in, kCheckedIn},
};

// The reply to an action the request's state does not allow; `names_state` adds the state's
// text to the message.
struct Refusal {
  RequestAction action;
  std::string_view message;
  bool names_state;
};

// Matched on action alone, since the reason is the same from every state that refuses it; for
// example, check_out from Cancelled gives "The request is Cancelled". Each of the six actions has
// exactly one entry.
constexpr Refusal kRefusals[] = {
    {RequestAction::request, "An access request is already open for this secret", false},
    {RequestAction::approve, "The request is not pending", false},
    {RequestAction::reject, "The request is not pending", false},
    {RequestAction::check_out, "The request is ", true},
    {RequestAction::check_in, "The secret is not checked out", false},
    {RequestAction::cancel, "The request is ", true},
};

// Pending, approved and checked-out requests are open; cancelled, rejected and checked-in ones are
// finished and free the secret for a new request.
bool isOpenRequest(int status) {
  return status == kRequestPending || status == kRequestApproved || status == kCheckedOut;
}

Failure requestNotFound() {
  return {kNotFound, "Access request not found"};
}

AccessRequest* findRequest(VaultData& data, std::string_view id) {
  // An identifier that does not parse gives end() and so nullptr, exactly like an unknown one;
  // both become a 404.
  const auto parsed = parseId(id);
  const auto it = parsed ? data.access_requests.find(*parsed) : data.access_requests.end();
  return it == data.access_requests.end() ? nullptr : &it->second;
}

// The secret shows the state of its request while the request is open, and no request after.
void showOnSecret(VaultData& data, const AccessRequest& request) {
  const auto it = data.secrets.find(request.secret_id);
  if (it == data.secrets.end()) {
    return;
  }
  // Copies the secret, changes the two request fields on the copy and passes it to storeSecret,
  // instead of writing through the map's pointer.
  Secret secret = *it->second;
  const bool open = isOpenRequest(request.status);
  // A finished request sets the secret back to kNoRequest and identifier 0, for example after
  // check-in or rejection.
  secret.request_status = open ? request.status : kNoRequest;
  secret.access_request_id = open ? request.id : 0;
  storeSecret(data, std::move(secret));
}

// Moves the request named by `request_id` on by `action`; the reply names the request and
// carries what `fill` adds.
template <typename Fill>
Result<util::Json> advance(VaultData& data, std::string_view request_id, RequestAction action,
                           Fill fill) {
  AccessRequest* request = findRequest(data, request_id);
  if (request == nullptr) {
    return requestNotFound();
  }
  // On refusal the function returns before touching the request or the secret.
  const auto next = nextRequestStatus(request->status, action);
  if (!next) {
    return next.error();
  }
  // The status is set before `fill` runs, so a callback that reads request.status sees the new
  // state.
  request->status = next.value();
  showOnSecret(data, *request);
  util::Json details = util::Json::object();
  details["accessrequestid"] = std::to_string(request->id);
  fill(*request, details);
  return details;
}

}  // namespace

Result<int> nextRequestStatus(int status, RequestAction action) {
  for (const auto& transition : kTransitions) {
    if (transition.from == status && transition.action == action) {
      return transition.to;
    }
  }
  for (const auto& refusal : kRefusals) {
    if (refusal.action == action) {
      std::string message(refusal.message);
      if (refusal.names_state) {
        message += requestStatusText(status);
      }
      return Failure{kConflict, std::move(message)};
    }
  }
  // All six actions appear in kRefusals, so this is reached only with an action value outside the
  // enum's listed members.
  return Failure{kConflict, "Unknown action"};
}

std::string_view requestStatusText(int status) {
  switch (status) {
    case kRequestPending:
      return "Pending";
    case kRequestApproved:
      return "Approved";
    case kCheckedOut:
      return "Checked out";
    case kCheckedIn:
      return "Checked in";
    case kRequestCancelled:
      return "Cancelled";
    case kRequestRejected:
      return "Rejected";
    default:
      // Covers kNoRequest and any unknown number; for example, 42 gives "None".
      return "None";
  }
}

Result<util::Json> requestAccess(VaultData& data, int64_t& next_id, std::string_view secret_id,
                                 const util::Json& input, bool auto_approve) {
  const Secret* secret = findSecret(data, secret_id);
  if (secret == nullptr) {
    return Failure{kNotFound, "Secret not found"};
  }
  if (!secret->access_controlled) {
    return Failure{400, "Access control is not configured for this secret"};
  }
  // A secret whose last request is finished counts as having none, so after Rejected or Checked in
  // a new request moves from kNoRequest to Pending; an open one meets the "already open" refusal.
  const int shown = isOpenRequest(secret->request_status) ? secret->request_status : kNoRequest;
  auto status = nextRequestStatus(shown, RequestAction::request);
  // Auto-approval chains a second move, Pending to Approved, so the new request is stored and
  // reported as Approved.
  if (status && auto_approve) {
    status = nextRequestStatus(status.value(), RequestAction::approve);
  }
  if (!status) {
    return status.error();
  }
  AccessRequest request;
  // The identifier is taken and next_id advanced only after every check has passed, so refused
  // requests consume no number.
  request.id = next_id++;
  request.secret_id = secret->id;
  request.status = status.value();
  request.data = input;
  // A fixed base plus the identifier, so the value is the same on every run and grows with each
  // new request.
  request.requested_at = 1'700'000'000'000 + request.id;
  data.access_requests[request.id] = request;
  showOnSecret(data, request);
  util::Json details = util::Json::object();
  details["accessrequestid"] = std::to_string(request.id);
  details["secretid"] = std::to_string(request.secret_id);
  details["requeststatus"] = request.status;
  details["status"] = requestStatusText(request.status);
  return details;
}

Result<util::Json> checkOut(VaultData& data, std::string_view request_id) {
  return advance(data, request_id, RequestAction::check_out,
                 [&](const AccessRequest& request, util::Json& details) {
                   // Runs after the move to checked out, including a repeated check-out, and hands
                   // out the secret's data, custom column and notes.
                   const Secret& secret = *data.secrets.at(request.secret_id);
                   details["secretData"] = secret.secret_data;
                   details["customcolumn"] = secret.custom_column;
                   details["notes"] = secret.notes;
                   details["requeststatus"] = kCheckedOut;
                 });
}

Result<util::Json> checkIn(VaultData& data, std::string_view request_id) {
  return advance(data, request_id, RequestAction::check_in,
                 [](const AccessRequest& request, util::Json& details) {
                   // After check-in the request is Checked in but the secret shows no request, so
                   // the reply carries kNoRequest together with the text "Checked in".
                   details["secretid"] = std::to_string(request.secret_id);
                   details["requeststatus"] = kNoRequest;
                   details["status"] = requestStatusText(kCheckedIn);
                 });
}

Result<util::Json> cancelRequest(VaultData& data, std::string_view request_id) {
  return advance(data, request_id, RequestAction::cancel,
                 [](const AccessRequest&, util::Json& details) {
                   details["requeststatus"] = kRequestCancelled;
                   details["status"] = requestStatusText(kRequestCancelled);
                 });
}

Result<util::Json> decideRequest(VaultData& data, std::string_view request_id, bool approve) {
  return advance(data, request_id, approve ? RequestAction::approve : RequestAction::reject,
                 [](const AccessRequest& request, util::Json& details) {
                   // Here request.status already holds the new Approved or Rejected state.
                   details["requeststatus"] = request.status;
                 });
}

Result<util::Json> requestDetails(const VaultData& data, std::string_view request_id) {
  const auto id = parseId(request_id);
  // Unlike advance, this only reads; a secret missing from the map just leaves secretname out of
  // the reply.
  const auto it = id ? data.access_requests.find(*id) : data.access_requests.end();
  if (it == data.access_requests.end()) {
    return requestNotFound();
  }
  const AccessRequest& request = it->second;
  util::Json details = util::Json::object();
  details["accessrequestid"] = std::to_string(request.id);
  details["secretid"] = std::to_string(request.secret_id);
  if (auto secret = data.secrets.find(request.secret_id); secret != data.secrets.end()) {
    details["secretname"] = secret->second->name;
  }
  details["requeststatus"] = request.status;
  details["status"] = requestStatusText(request.status);
  details["requestedtime"] = request.requested_at;
  details["requestdata"] = request.data;
  return details;
}

}  // namespace devserver
