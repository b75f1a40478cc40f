#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/records.h"
#include "util/json.h"

// How the server's records become store records (docs/vault-load.md has the tables). The
// mappings read each member through FieldValue, so one table serves both JSON readers: the
// vault load's fast one and nlohmann/json for everything else.
namespace extension {

// A JSON value as the mappings see it. Only the kinds a mapping takes are told apart; any
// other value is std::monostate. An integer is a JSON integer within 64 bits, never a float or
// a Boolean; a string list is an array whose elements are all strings.
using FieldValue = std::variant<std::monostate, std::string_view, bool, std::int64_t,
                                std::vector<std::string_view>>;

// `value` as a mapping sees it. String views point into `value`.
FieldValue fieldValue(const util::Json& value);

// {"urls": `urls`} as compact JSON text, written exactly as jsonString writes it.
std::string urlListText(const std::vector<std::string_view>& urls);

// The two key columns of the secret mapping: the vault load's upper-case keys and the folder
// view's lower-case ones.
enum class SecretKeys { openVault, folderView };

// Builds secret records from the members of server records, fed one member at a time in any
// order. A member that the mapping does not name is ignored; a value of another kind than the
// mapping expects leaves its attribute unset. An identifier that is text but not a decimal
// integer leaves its attribute unset, except the secret's own identifier: then the record is
// skipped.
class SecretRecordBuilder {
 public:
  explicit SecretRecordBuilder(SecretKeys keys);
  ~SecretRecordBuilder();
  SecretRecordBuilder(const SecretRecordBuilder&) = delete;
  SecretRecordBuilder& operator=(const SecretRecordBuilder&) = delete;

  void add(std::string_view key, const FieldValue& value);
  // The record built since the last take(); nothing when it is to be skipped.
  std::optional<store::SecretAttributes> take();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One secret of a server list (a JSON object); nothing when it is skipped or not an object.
std::optional<store::SecretAttributes> secretFromServer(const util::Json& record, SecretKeys keys);

// `record` (a JSON object) laid over `secret`: the attributes it carries are set, the others
// keep their values. Nothing when it would be skipped or is not an object.
std::optional<store::SecretAttributes> secretFromServer(const util::Json& record, SecretKeys keys,
                                                        store::SecretAttributes secret);

// The other records of the vault load, each from one JSON object of its reply; nothing when
// the record is skipped (its own identifier is not a decimal integer) or is not an object.
std::optional<store::Folders> folderFromServer(const util::Json& chamber);
std::optional<store::PasswordPolicies> policyFromServer(const util::Json& policy);
// From a dictionary of strings.
std::optional<store::NeverSaveUrls> neverSaveUrlFromServer(const util::Json& entry);
// The entry of SECRETTYPECOLUMNS under the key `id`.
store::SecretTypes secretTypeFromServer(std::string_view id, const util::Json& entry);

}  // namespace extension
