#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/kv_db.h"
#include "util/json.h"

namespace platform {
class Log;
}

namespace store {

// The reference data the vault load stored, as the scripts receive it: folders for the folder
// browser, its search and the add form; secret types with their field lists; password
// policies; and the add form's data. Entries use the scripts' keys in their order, with absent
// text left out. An empty answer is "nothing" and is reported by one console line
// ("No Folders", "No secrettypes found in DB", "No policies", ...), the only report there is.
class ReferenceQuery {
 public:
  ReferenceQuery(KvDB& db, platform::Log& log) : db_(db), log_(log) {}

  // Folders whose parent is `folder_id` (decimal text; anything else has no children).
  std::int64_t childFolderCount(std::string_view folder_id);

  // The folder lists, in name order ignoring case; nothing before the folders are loaded (the
  // setting "folders_loaded" is absent) or when none matches.
  // {"name", "id", "childCount", "sharingLevel", "path"} for the children of `folder_id`.
  std::optional<util::Json> listChildFolders(std::string_view folder_id);
  // {"name", "id", "childCount": 0} for folders whose name contains `text` ignoring case.
  std::optional<util::Json> searchFolders(std::string_view text);
  // {"name", "id", "childCount", "sharingLevel"} for every folder.
  std::optional<util::Json> listFoldersForForm();

  // {"name", "id", "status", "fields"} for every secret type, in name order ignoring case.
  std::optional<util::Json> listSecretTypes();
  // The stored field list of the secret type `type_id`.
  std::optional<util::Json> secretTypeFields(std::string_view type_id);
  // Every password policy, in store order.
  std::optional<util::Json> listPolicies();

  // The add form's data: "secretTypes", "folders", "policies", "policy_usage",
  // "allow_multipleUrl", "PERSONAL_SECRETS", "SHOW_USER_DEFINED_SECRETTYPE", each left out when
  // its source gives nothing.
  util::Json buildAddFormData();

 private:
  enum class FolderEntry { browser, search, form };
  std::optional<util::Json> listFolders(const std::optional<Predicate>& predicate,
                                        FolderEntry kind);

  KvDB& db_;
  platform::Log& log_;
};

}  // namespace store
