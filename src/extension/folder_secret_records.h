#pragma once

#include <optional>

#include "store/records.h"
#include "util/json.h"

namespace store {
class KvDB;
}

namespace extension {

// The server's folder-view list of secrets (lower-case keys: "secretid", "secretname",
// "accounttype", ...) as FolderSecrets records. A value is taken only when it is present and of
// the expected JSON kind; otherwise the attribute stays unset. Identifiers are decimal text.

// One entry of the list; nothing when it is not an object or its "secretid" is not a decimal
// integer (an identifier of another attribute that does not parse stays unset).
std::optional<store::FolderSecrets> folderSecretFromServer(const util::Json& entry);

// storeFolderSecrets: replaces the folder being viewed with the secrets of `list`, in one
// transaction. False when the store could not be written; it then keeps the previous folder.
bool storeFolderSecrets(store::KvDB& db, const util::Json& list);

}  // namespace extension
