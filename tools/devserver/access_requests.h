#pragma once

#include <cstdint>
#include <string_view>

#include "devserver/result.h"
#include "devserver/vault_records.h"
#include "util/json.h"

namespace devserver {

// What the user, or the approver, does to an access request.
enum class RequestAction { request, approve, reject, check_out, check_in, cancel };

// The state `action` takes a request in `status` to, or the refusal to answer with. For
// `request` the state is the one the secret shows: kNoRequest unless a request is open.
Result<int> nextRequestStatus(int status, RequestAction action);

// The "status" text of a request state.
std::string_view requestStatusText(int status);

// The access-request endpoints over the vault's data; the caller holds the vault's lock.
// Identifiers come as the request sent them. A new request takes `next_id` and advances it;
// with `auto_approve` it is approved as it is made.
Result<util::Json> requestAccess(VaultData& data, int64_t& next_id, std::string_view secret_id,
                                 const util::Json& input, bool auto_approve);
Result<util::Json> checkOut(VaultData& data, std::string_view request_id);
Result<util::Json> checkIn(VaultData& data, std::string_view request_id);
Result<util::Json> cancelRequest(VaultData& data, std::string_view request_id);
Result<util::Json> decideRequest(VaultData& data, std::string_view request_id, bool approve);
Result<util::Json> requestDetails(const VaultData& data, std::string_view request_id);

}  // namespace devserver
