/*
 * Reads the reference data kept in `KvDB` and shapes it into JSON arrays of objects for the
 * scripts. The three public folder queries all go through `listFolders`, which applies an optional
 * predicate and a name sort, and uses the `FolderEntry` kind to decide which keys each entry gets.
 * Every list query answers `nullopt` and writes one log line when the fetch fails or finds
 * nothing. `buildAddFormData` calls three of the list queries and reads four settings, leaving out
 * each key whose source gives nothing.
 */
#include "store/reference_query.h"

#include <string>
#include <utility>

#include "platform/log.h"
#include "store/setting_names.h"

namespace store {

namespace {

// JSON keys in the scripts' spelling; the order in which entries set them is the order they come
// out in.
constexpr std::string_view kName = "name";
constexpr std::string_view kId = "id";
constexpr std::string_view kChildCount = "childCount";
constexpr std::string_view kSharingLevel = "sharingLevel";
constexpr std::string_view kPath = "path";
constexpr std::string_view kStatus = "status";
constexpr std::string_view kFields = "fields";

constexpr std::string_view kBeginWithLetter = "beginWithLetter";
constexpr std::string_view kIsDefault = "isDefault";
constexpr std::string_view kMaxLength = "maxLength";
constexpr std::string_view kMinLength = "minLength";
constexpr std::string_view kNoOfSpecialChars = "noOfSpecialChars";
constexpr std::string_view kNotRequiredChars = "notRequiredChars";
constexpr std::string_view kReqMixedCase = "reqMixedCase";
constexpr std::string_view kReqNumerals = "reqNumerals";
constexpr std::string_view kReqSpecialChars = "reqSpecialChars";

constexpr std::string_view kSecretTypes = "secretTypes";
constexpr std::string_view kFolders = "folders";
constexpr std::string_view kPolicies = "policies";
constexpr std::string_view kAllowMultipleUrl = "allow_multipleUrl";  // not the setting's name

// Exact log lines; the tests compare them as written.
constexpr std::string_view kFoldersNotLoaded = "Folder_loaded not present before fetching folders";
constexpr std::string_view kNoFolders = "No Folders";
constexpr std::string_view kNoSecretTypes = "No secrettypes found in DB";
constexpr std::string_view kNoSecretType = "Error getting secret type : No secretType found!";
constexpr std::string_view kNoPolicies = "No policies";

// Ascending by name ignoring case, as the tests show: Audit, Finance, finance team, Payroll,
// projects.
std::vector<SortDescriptor> byNameIgnoringCase() {
  return {{.attribute = "name",
           .order = SortDescriptor::Order::ascending,
           .comparison = SortDescriptor::Comparison::ignoringCase}};
}

// An absent text leaves the key out rather than writing null.
void putText(util::Json& entry, std::string_view key, const std::optional<std::string>& value) {
  if (value) {
    entry[std::string(key)] = *value;
  }
}

}  // namespace

std::int64_t ReferenceQuery::childFolderCount(std::string_view folder_id) {
  // The id is passed as text and compared with the int64 parent_id, so Predicate parses it as a
  // decimal. Text such as "x" or "" counts 0. This count does not check folders_loaded.
  return db_.countRecords(Entity::Folders, Predicate::equals("parent_id", std::string(folder_id)));
}

std::optional<util::Json> ReferenceQuery::listChildFolders(std::string_view folder_id) {
  return listFolders(Predicate::equals("parent_id", std::string(folder_id)), FolderEntry::browser);
}

std::optional<util::Json> ReferenceQuery::searchFolders(std::string_view text) {
  return listFolders(Predicate::containsIgnoringCase("name", std::string(text)),
                     FolderEntry::search);
}

std::optional<util::Json> ReferenceQuery::listFoldersForForm() {
  return listFolders(std::nullopt, FolderEntry::form);
}

std::optional<util::Json> ReferenceQuery::listFolders(const std::optional<Predicate>& predicate,
                                                      FolderEntry kind) {
  // Only the presence of folders_loaded is checked, not its value.
  if (!db_.getSetting(setting_names::kFoldersLoaded)) {
    log_.line(kFoldersNotLoaded);
    return std::nullopt;
  }
  const auto folders =
      db_.fetchRecords<Folders>({.predicate = predicate, .sort = byNameIgnoringCase()});
  // A failed fetch and an empty result are reported by the same line.
  if (!folders || folders->empty()) {
    log_.line(kNoFolders);
    return std::nullopt;
  }
  util::Json entries = util::Json::array();
  for (const Folders& folder : *folders) {
    util::Json entry = util::Json::object();
    putText(entry, kName, folder.name);
    // Stored as an int64, the id is sent as decimal text.
    entry[std::string(kId)] = std::to_string(folder.id);
    // Search entries always get 0 and run no count. The other kinds run one count query per folder
    // listed.
    entry[std::string(kChildCount)] =
        kind == FolderEntry::search ? 0 : childFolderCount(std::to_string(folder.id));
    if (kind != FolderEntry::search) {
      entry[std::string(kSharingLevel)] = folder.sharingLevel;
    }
    if (kind == FolderEntry::browser) {
      putText(entry, kPath, folder.path);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<util::Json> ReferenceQuery::listSecretTypes() {
  // With no predicate, every secret type is fetched.
  const auto types = db_.fetchRecords<SecretTypes>({.sort = byNameIgnoringCase()});
  if (!types || types->empty()) {
    log_.line(kNoSecretTypes);
    return std::nullopt;
  }
  util::Json entries = util::Json::array();
  for (const SecretTypes& type : *types) {
    util::Json entry = util::Json::object();
    putText(entry, kName, type.name);
    putText(entry, kId, type.id);
    entry[std::string(kStatus)] = type.status;
    if (type.fields) {
      entry[std::string(kFields)] = *type.fields;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<util::Json> ReferenceQuery::secretTypeFields(std::string_view type_id) {
  // Both sides are text, so the id must match exactly: "2 OR 1" is one value and matches no type.
  const auto types =
      db_.fetchRecords<SecretTypes>({.predicate = Predicate::equals("id", std::string(type_id))});
  if (!types || types->empty()) {
    log_.line(kNoSecretType);
    return std::nullopt;
  }
  // The first match's field list is returned. If that type has none, the answer is nothing, with
  // no log line.
  return types->front().fields;
}

std::optional<util::Json> ReferenceQuery::listPolicies() {
  // No sort is given, so policies come in store order.
  const auto policies = db_.fetchRecords<PasswordPolicies>();
  if (!policies || policies->empty()) {
    log_.line(kNoPolicies);
    return std::nullopt;
  }
  util::Json entries = util::Json::array();
  for (const PasswordPolicies& policy : *policies) {
    util::Json entry = util::Json::object();
    entry[std::string(kId)] = std::to_string(policy.id);
    entry[std::string(kBeginWithLetter)] = policy.beginWithLetter;
    entry[std::string(kIsDefault)] = policy.isDefault;
    entry[std::string(kMaxLength)] = policy.maxLength;
    entry[std::string(kMinLength)] = policy.minLength;
    putText(entry, kName, policy.name);
    entry[std::string(kNoOfSpecialChars)] = policy.noOfSpecialChars;
    // Unlike name, this key is always present, holding "" when the text is absent.
    entry[std::string(kNotRequiredChars)] = policy.notRequiredChars.value_or("");
    entry[std::string(kReqMixedCase)] = policy.reqMixedCase;
    entry[std::string(kReqNumerals)] = policy.reqNumerals;
    entry[std::string(kReqSpecialChars)] = policy.reqSpecialChars;
    entries.push_back(std::move(entry));
  }
  return entries;
}

util::Json ReferenceQuery::buildAddFormData() {
  util::Json data = util::Json::object();
  // Each list query writes its own log line when it gives nothing, so an empty store logs three
  // lines here.
  if (auto types = listSecretTypes()) {
    data[std::string(kSecretTypes)] = std::move(*types);
  }
  if (auto folders = listFoldersForForm()) {
    data[std::string(kFolders)] = std::move(*folders);
  }
  if (auto policies = listPolicies()) {
    data[std::string(kPolicies)] = std::move(*policies);
  }
  // Each pair is (output key, setting name). Only the multiple-URL entry uses a key that differs
  // from its setting name. The array order fixes the order of these keys in the result.
  const std::pair<std::string_view, std::string_view> settings[] = {
      {setting_names::kPolicyUsage, setting_names::kPolicyUsage},
      {kAllowMultipleUrl, setting_names::kAllowMultipleUrl},
      {setting_names::kPersonalSecrets, setting_names::kPersonalSecrets},
      {setting_names::kShowUserDefinedSecretType, setting_names::kShowUserDefinedSecretType},
  };
  for (const auto& [key, setting] : settings) {
    if (auto value = db_.getSetting(setting)) {
      data[std::string(key)] = std::move(*value);
    }
  }
  return data;
}

}  // namespace store
