/*
 * Turns the server's folder-view list into FolderSecrets records and hands them to the store in
 * one call. EntryReader yields a value for a key only when the entry holds it with the expected
 * JSON kind, and the set helpers copy a value into a record field only when one was read, so
 * absent or mistyped keys leave the field as it was built. folderSecretFromServer requires a
 * parseable "secretid"; storeFolderSecrets drops the entries that fail it and passes the rest to
 * replaceRecords.
 */
#include "extension/folder_secret_records.h"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "store/kv_db.h"
#include "store/predicate.h"

namespace extension {

namespace {

// Reads one entry's values by the folder-view key; each answers nothing for a missing key or a
// value of another kind.
class EntryReader {
 public:
  explicit EntryReader(const util::Json& entry) : entry_(entry) {}

  std::optional<std::string> text(std::string_view key) const {
    const util::Json* value = find(key);
    // A JSON number is refused here too, so "secretname": 5 leaves the name unset.
    if (value == nullptr || !value->is_string()) {
      return std::nullopt;
    }
    return value->get<std::string>();
  }
  std::optional<std::int64_t> decimalId(std::string_view key) const {
    const auto value = text(key);
    // Only text is parsed, so "12" gives 12, while a JSON 12 or the text "12a" gives nothing, as
    // the test rows for "accounttype" show.
    return value ? store::parseDecimalInteger(*value) : std::nullopt;
  }
  std::optional<bool> flag(std::string_view key) const {
    const util::Json* value = find(key);
    if (value == nullptr || !value->is_boolean()) {
      return std::nullopt;
    }
    return value->get<bool>();
  }
  // Text that means true only when it is exactly `word`.
  std::optional<bool> word(std::string_view key, std::string_view word) const {
    const auto value = text(key);
    if (!value) {
      return std::nullopt;
    }
    // Any other text is false rather than nothing: "yes" against "YES" gives false, while a JSON
    // true gives nothing because it is not text.
    return *value == word;
  }
  template <class Integer>
  std::optional<Integer> number(std::string_view key) const {
    const util::Json* value = find(key);
    if (value == nullptr || !value->is_number_integer()) {
      return std::nullopt;
    }
    // A value reported as unsigned cannot be below the minimum, so only the maximum is checked;
    // for std::int16_t, 40000 exceeds 32767 and gives nothing.
    if (value->is_number_unsigned()) {
      const auto n = value->get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) {
        return std::nullopt;
      }
      return static_cast<Integer>(n);
    }
    const auto n = value->get<std::int64_t>();
    if (n < std::numeric_limits<Integer>::min() || n > std::numeric_limits<Integer>::max()) {
      return std::nullopt;
    }
    return static_cast<Integer>(n);
  }
  // A list of strings, stored as the JSON text of {"urls": list}.
  std::optional<std::string> urlList(std::string_view key) const {
    const util::Json* value = find(key);
    if (value == nullptr || !value->is_array()) {
      return std::nullopt;
    }
    // One non-string element rejects the whole list, so ["a",1] gives nothing rather than ["a"];
    // ["a","b"] becomes {"urls":["a","b"]}.
    for (const auto& url : *value) {
      if (!url.is_string()) {
        return std::nullopt;
      }
    }
    return util::dumpCompact(util::Json{{"urls", *value}});
  }

 private:
  const util::Json* find(std::string_view key) const {
    const auto it = entry_.find(key);
    return it == entry_.end() ? nullptr : &*it;
  }

  const util::Json& entry_;
};

// Leaves member untouched when value is empty, so a failed read keeps the field's default.
template <class T>
void set(T& member, std::optional<T> value) {
  if (value) {
    member = std::move(*value);
  }
}

// Chosen for optional fields, where the first overload cannot deduce a single T; an empty value
// likewise leaves the field as it was.
template <class T>
void set(std::optional<T>& member, std::optional<T> value) {
  if (value) {
    member = std::move(value);
  }
}

}  // namespace

std::optional<store::FolderSecrets> folderSecretFromServer(const util::Json& entry) {
  if (!entry.is_object()) {
    return std::nullopt;
  }
  const EntryReader read(entry);
  const auto id = read.decimalId("secretid");
  if (!id) {
    return std::nullopt;
  }
  store::FolderSecrets s;
  // The identifier is the one required field; each set below fills its field only when its read
  // succeeds, so a mistyped attribute never discards the record.
  s.secretId = *id;
  set(s.secret_name, read.text("secretname"));
  set(s.secret_type_id, read.decimalId("accounttype"));
  set(s.secretData, read.text("secretData"));
  set(s.is_shared, read.word("isshared", "YES"));
  set(s.is_shared_to_users, read.flag("issharedtousers"));
  set(s.classification, read.text("classification"));
  set(s.secureNote, read.text("notes"));
  set(s.secret_description, read.text("description"));
  set(s.secret_logo, read.text("logo"));
  set(s.is_favorite, read.flag("isfavourites"));
  set(s.custom_column, read.text("customcolumn"));
  set(s.secret_url, read.text("secreturl"));
  set(s.tags, read.text("tags"));
  set(s.sharing_level, read.number<std::int16_t>("sharinglevel"));
  set(s.policyId, read.decimalId("policyid"));
  set(s.owner_id, read.decimalId("userid"));
  set(s.sharing_direction, read.text("sharingtype"));
  set(s.autologin, read.flag("autologon"));
  set(s.autosubmit, read.flag("autosubmit"));
  set(s.secret_urls, read.urlList("secretmultipleurl"));
  set(s.accesss_ctrl_configured, read.word("accesssctrlconfigured", "true"));  // sic
  set(s.request_status, read.number<std::int16_t>("requeststatus"));
  set(s.display_acc_ctrl_icon, read.flag("displayaccctrlicon"));
  set(s.access_request_id, read.decimalId("accessrequestid"));
  set(s.files, read.text("files"));
  set(s.creation_time, read.number<std::int64_t>("creationtime"));
  return s;
}

bool storeFolderSecrets(store::KvDB& db, const util::Json& list) {
  std::vector<store::FolderSecrets> records;
  // A non-array list, and a list whose entries all fail, both give an empty vector, which still
  // goes to replaceRecords.
  if (list.is_array()) {
    records.reserve(list.size());
    for (const auto& entry : list) {
      if (auto record = folderSecretFromServer(entry)) {
        records.push_back(std::move(*record));
      }
    }
  }
  return db.replaceRecords(records);
}

}  // namespace extension
