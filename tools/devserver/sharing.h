#pragma once

#include <string_view>

#include "devserver/result.h"
#include "devserver/vault_records.h"
#include "util/json.h"

namespace devserver {

enum class ShareKind { users, groups };

// The sharing endpoints over the vault's data; the caller holds the vault's lock. Both need the
// manage level on the secret.

// Every user (but the signed-in one and the owner) or every group, with whether and at which
// level the secret is shared with them.
Result<util::Json> shareDetails(const VaultData& data, std::string_view secret_id, ShareKind kind);

// Replaces the secret's user or group shares with the list in `input` ({"users": [...]} or
// {"usergroups": [...]}); a level of 0 removes a share. Answers the shares now in place.
Result<util::Json> changeShares(VaultData& data, std::string_view secret_id, ShareKind kind,
                                std::string_view input);

}  // namespace devserver
