#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/log.h"
#include "util/json.h"

namespace store {
class KvDB;
}

namespace extension {

// Writes the vault load's replies into the store (docs/vault.md): each entity is emptied and
// refilled in one transaction, so a failure, a crash or a kill in the middle leaves the entity
// with its old records, never a mix. The OPEN_VAULT reply, which holds every secret, is read
// with simdjson; the small replies arrive already parsed. Used from the one thread that uses
// `db`; log lines go to `log`, in the same thread.
class VaultStoreWriter {
 public:
  // What became of an OPEN_VAULT reply.
  enum class VaultOutcome {
    // A success: settings, secrets, secret types and never-save URLs were written.
    stored,
    // Not a success; "open vault error" and the server's result were logged.
    failed,
    // Not the server's reply envelope at all (no JSON, no "operation" → "result"): nothing
    // was written; the line "GET /api/json/login?OPERATION_NAME=OPEN_VAULT failed: " and the
    // reason was logged.
    unreadable,
  };

  VaultStoreWriter(store::KvDB& db, platform::Log& log) : db_(db), log_(log) {}

  // The OPEN_VAULT reply: its organisation settings, then its secrets, secret types and
  // never-save URLs, in this order. `body` is released as soon as it has been read.
  VaultOutcome storeOpenVaultReply(std::string body);

  // The chambers reply: `chambers` is its list of folder dictionaries, or nothing when it had
  // none. Writes "folders_loaded" in any case.
  void storeFolders(const std::optional<util::Json>& chambers);

  // The details of the GET_PASSWORD_POLICIES reply. False, with nothing written but the reason
  // logged, when they have no "POLICY_USAGE" text.
  bool storePolicies(const util::Json& details);

  // The folder view's list of secrets (lower-case keys) replaces the FolderSecrets entity.
  bool storeFolderSecrets(const util::Json& secrets);

 private:
  store::KvDB& db_;
  platform::Log& log_;
};

}  // namespace extension
