#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "devserver/json_writer.h"
#include "devserver/vault_records.h"
#include "util/json.h"
#include "util/result.h"

// The shapes in which the server sends one secret. `me` is the signed-in user's id: the
// sharing flags depend on whether they own the secret.
namespace devserver {

// One entry of the vault load's "SECRETS" list (upper-case keys, identifiers as text).
void writeVaultEntry(JsonWriter& out, const Secret& secret, int64_t me);

// The folder-view entry (lower-case keys); also the Details of an added or edited secret.
util::Json folderViewEntry(const Secret& secret, int64_t me);

// The object that GET_SECRET_DETAILS sends as JSON text under "SECRETS". `with_data` says
// whether the secret's data may be shown (an access-controlled secret only while checked out).
util::Json detailsObject(const Secret& secret, int64_t me, bool with_data);

// Applies the fields of an add or edit request (lower-case keys) to `secret`. Fails with the
// message for the first field of the wrong kind; unknown keys are ignored.
util::Result<void> applySecretInput(const util::Json& input, Secret& secret);

bool isShared(const Secret& secret, int64_t me);
// "SHARED_BY_ME", "SHARED_TO_ME", or nothing when the secret is not shared.
std::optional<std::string> sharingDirection(const Secret& secret, int64_t me);
// {"urls": [...]} as compact JSON text.
std::string urlsText(const Secret& secret);
// The attachments as JSON text, or nothing when there are none.
std::optional<std::string> filesText(const Secret& secret);

}  // namespace devserver
