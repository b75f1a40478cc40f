#include "extension/vault/vault_store_writer.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "extension/api/api_endpoints.h"
#include "extension/api/request_failure.h"
#include "extension/vault/vault_names.h"
#include "extension/vault/vault_record_mapping.h"
#include "store/kv_db.h"
#include "store/setting_names.h"

namespace extension {
namespace {

namespace dom = simdjson::dom;
namespace n = names;
namespace setting = store::setting_names;

// Secrets converted to store rows and inserted at a time, inside the secrets' one transaction:
// the conversion never holds more than this sliver of the vault.
constexpr std::size_t kSecretsPerBatch = 1000;

constexpr const char* kUserConfig = "USERCONFIG";
constexpr const char* kSecrets = "SECRETS";
constexpr const char* kSecretTypeColumns = "SECRETTYPECOLUMNS";
constexpr const char* kNeverSaveUrl = "NEVER_SAVE_URL";
constexpr const char* kPolicyUsage = "POLICY_USAGE";
constexpr const char* kPolicies = "POLICIES";

// USERCONFIG keys whose value is stored as the server sent it.
constexpr std::array<std::string_view, 5> kCopiedOrgSettings = {
    setting::kAllowAddSecrets, setting::kPersonalSecrets, setting::kPassphrasePaste,
    setting::kAllowSharingSecrets, setting::kShowUserDefinedSecretType};

// The user's preferences as the first load of a sign-in sets them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kFirstLoadDefaults = {{
    {setting::kClearClipboard, "30"},
    {setting::kSavePrompt, "true"},
    {setting::kInsecurePagePrompt, "true"},
    {setting::kAutofillSubdomains, "true"},
    {setting::kSecretsPerPage, "50"},
    {setting::kCardView, "true"},
}};

FieldValue fieldValue(dom::element value) {
  switch (value.type()) {
    case dom::element_type::STRING:
      return value.get_string().value_unsafe();
    case dom::element_type::BOOL:
      return value.get_bool().value_unsafe();
    case dom::element_type::INT64:
      return value.get_int64().value_unsafe();
    case dom::element_type::ARRAY: {
      const dom::array array = value.get_array().value_unsafe();
      std::vector<std::string_view> strings;
      strings.reserve(array.size());
      for (dom::element element : array) {
        std::string_view text;
        if (element.get(text) != simdjson::SUCCESS) {
          return std::monostate{};
        }
        strings.push_back(text);
      }
      return strings;
    }
    default:
      // UINT64 only holds numbers beyond 64-bit signed integers.
      return std::monostate{};
  }
}

// A small part of the document as nlohmann/json, for the mappings that read it that way.
util::Json toJson(dom::element value) {
  switch (value.type()) {
    case dom::element_type::OBJECT: {
      util::Json object = util::Json::object();
      const dom::object members = value.get_object().value_unsafe();
      for (const auto member : members) {
        object[std::string(member.key)] = toJson(member.value);
      }
      return object;
    }
    case dom::element_type::ARRAY: {
      util::Json array = util::Json::array();
      const dom::array elements = value.get_array().value_unsafe();
      for (dom::element element : elements) {
        array.push_back(toJson(element));
      }
      return array;
    }
    case dom::element_type::STRING:
      return std::string(value.get_string().value_unsafe());
    case dom::element_type::INT64:
      return value.get_int64().value_unsafe();
    case dom::element_type::UINT64:
      return value.get_uint64().value_unsafe();
    case dom::element_type::DOUBLE:
      return value.get_double().value_unsafe();
    case dom::element_type::BOOL:
      return value.get_bool().value_unsafe();
    case dom::element_type::NULL_VALUE:
      return nullptr;
  }
  return nullptr;
}

bool allObjects(dom::array array) {
  return std::all_of(array.begin(), array.end(), [](dom::element e) { return e.is_object(); });
}

bool isDictionaryOfStrings(dom::element element) {
  dom::object object;
  if (element.get(object) != simdjson::SUCCESS) {
    return false;
  }
  return std::all_of(object.begin(), object.end(),
                     [](const dom::key_value_pair& member) { return member.value.is_string(); });
}

// The OPEN_VAULT reply as the server's envelope frames it (the forms of parseEnvelope).
struct VaultEnvelope {
  bool success = false;
  // The details dictionary. Absent for details sent as a list, which hold none of the vault's
  // keys, and for a result without details.
  std::optional<dom::object> details;
  dom::element result;
};

// Nothing when `root` has no "operation" → "result" dictionary.
std::optional<VaultEnvelope> readEnvelope(dom::element root) {
  dom::object operation;
  dom::object result;
  if (root["operation"].get(operation) != simdjson::SUCCESS ||
      operation["result"].get(result) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  VaultEnvelope envelope;
  envelope.result = operation["result"].value_unsafe();
  std::string_view status;
  if (result["status"].get(status) != simdjson::SUCCESS) {
    return envelope;
  }
  dom::object details;
  dom::array list;
  if (operation["details"].get(details) == simdjson::SUCCESS) {
    envelope.success = status == "success";
    envelope.details = details;
  } else if (operation["Details"].get(details) == simdjson::SUCCESS) {
    envelope.success = status == "Success";
    envelope.details = details;
  } else if (operation["Details"].get(list) == simdjson::SUCCESS && allObjects(list)) {
    envelope.success = status == "Success";
  }
  return envelope;
}

// The member `key` of the details, when there are details and they have it.
std::optional<dom::element> member(const std::optional<dom::object>& details, const char* key) {
  dom::element value;
  if (!details || (*details)[key].get(value) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  return value;
}

void storeOrgSettings(store::KvDB& db, const std::optional<dom::object>& details) {
  // Read before anything is written: the first load of a sign-in sets the defaults.
  const bool first_load = !db.getSetting(setting::kDataLoaded).has_value();
  const auto config = member(details, kUserConfig);
  if (!config || !isDictionaryOfStrings(*config)) {
    return;
  }
  auto transaction = db.beginTransaction();
  const dom::object entries = config->get_object().value_unsafe();
  for (const auto entry : entries) {
    const std::string_view key = entry.key;
    const std::string_view value = entry.value.get_string().value_unsafe();
    if (key == setting::kAllowMultipleUrl) {
      db.setSetting(key, "Enabled");  // whatever the server sent
    } else if (key == setting::kInactiveTimeout) {
      if (first_load) {
        db.setSetting(key, value);  // later loads keep the user's own choice
      }
    } else if (std::find(kCopiedOrgSettings.begin(), kCopiedOrgSettings.end(), key) !=
               kCopiedOrgSettings.end()) {
      db.setSetting(key, value);
    }
  }
  if (first_load) {
    for (const auto& [name, value] : kFirstLoadDefaults) {
      db.setSetting(name, value);
    }
  }
  if (transaction) {
    transaction->commit();
  }
}

// Replaces the secrets; how many were stored, or nothing when the store refused (then the old
// secrets stay).
std::optional<std::size_t> replaceSecrets(store::KvDB& db,
                                          const std::optional<dom::object>& details) {
  auto transaction = db.beginTransaction();
  if (!transaction || !db.clearEntity(store::Entity::Secrets)) {
    return std::nullopt;
  }
  std::size_t stored = 0;
  dom::array list;
  const auto secrets = member(details, kSecrets);
  if (secrets && secrets->get(list) == simdjson::SUCCESS && allObjects(list)) {
    SecretRecordBuilder builder(SecretKeys::openVault);
    std::vector<store::Secrets> batch;
    batch.reserve(kSecretsPerBatch);
    auto flush = [&] {
      if (!db.insertRecords(batch)) {
        return false;
      }
      stored += batch.size();
      batch.clear();
      return true;
    };
    for (dom::element entry : list) {
      const dom::object fields = entry.get_object().value_unsafe();
      for (const auto field : fields) {
        builder.add(field.key, fieldValue(field.value));
      }
      if (auto record = builder.take()) {
        store::Secrets secret;
        static_cast<store::SecretAttributes&>(secret) = std::move(*record);
        batch.push_back(std::move(secret));
      }
      if (batch.size() == kSecretsPerBatch && !flush()) {
        return std::nullopt;
      }
    }
    if (!batch.empty() && !flush()) {
      return std::nullopt;
    }
  }
  if (!transaction->commit()) {
    return std::nullopt;
  }
  return stored;
}

void storeSecrets(store::KvDB& db, platform::Log& log, const std::optional<dom::object>& details) {
  if (const auto stored = replaceSecrets(db, details)) {
    log.line("Stored " + std::to_string(*stored) + " secrets");
  }
  db.setSetting(setting::kDataLoaded, "true");  // also after a failed replacement
}

void storeSecretTypes(store::KvDB& db, platform::Log& log,
                      const std::optional<dom::object>& details) {
  std::vector<store::SecretTypes> types;
  dom::object columns;
  const auto column_member = member(details, kSecretTypeColumns);
  if (column_member && column_member->get(columns) == simdjson::SUCCESS) {
    if (columns.size() == 0) {
      log.line(n::kLogNoSecretTypes);
    }
    for (const auto column : columns) {
      types.push_back(secretTypeFromServer(column.key, toJson(column.value)));
    }
  }
  if (db.replaceRecords(types)) {
    log.line("Stored " + std::to_string(types.size()) + " secret types");
  }
}

void storeNeverSaveUrls(store::KvDB& db, platform::Log& log,
                        const std::optional<dom::object>& details) {
  std::vector<store::NeverSaveUrls> urls;
  dom::array list;
  const auto list_member = member(details, kNeverSaveUrl);
  if (list_member && list_member->get(list) == simdjson::SUCCESS &&
      std::all_of(list.begin(), list.end(), isDictionaryOfStrings)) {
    for (dom::element entry : list) {
      if (auto url = neverSaveUrlFromServer(toJson(entry))) {
        urls.push_back(std::move(*url));
      }
    }
  } else {
    log.line(n::kLogNoNeverSaveUrls);
  }
  if (db.replaceRecords(urls)) {
    log.line("Stored " + std::to_string(urls.size()) + " never-save URLs");
  }
}

// The elements of `value` when it is a list of dictionaries.
const util::Json* listOfDictionaries(const util::Json& value) {
  if (!value.is_array() ||
      !std::all_of(value.begin(), value.end(), [](const util::Json& e) { return e.is_object(); })) {
    return nullptr;
  }
  return &value;
}

// How the log names the OPEN_VAULT request, without the passphrase value.
std::string openVaultRequest() {
  return requestName("GET", api::openVaultPath(std::nullopt));
}

}  // namespace

VaultStoreWriter::VaultOutcome VaultStoreWriter::storeOpenVaultReply(std::string body) {
  dom::parser parser;
  // The fast reader reads a few bytes beyond the text; reserving them here spares it a copy of
  // the whole reply.
  body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
  dom::element root;
  // Nested no deeper than any other JSON the programs take in, since parts of it are copied
  // into Json values.
  if (parser.allocate(body.size(), util::kMaxJsonDepth) != simdjson::SUCCESS ||
      parser.parse(body.data(), body.size(), false).get(root) != simdjson::SUCCESS) {
    log_.line(openVaultRequest() + " failed: the reply is not JSON");
    return VaultOutcome::unreadable;
  }
  // The parsed document holds its own copies of the strings.
  std::string().swap(body);

  const auto envelope = readEnvelope(root);
  if (!envelope) {
    log_.line(openVaultRequest() + " failed: the reply is not the server's envelope");
    return VaultOutcome::unreadable;
  }
  if (!envelope->success) {
    log_.line(std::string(n::kLogOpenVaultError) + " " + simdjson::minify(envelope->result));
    return VaultOutcome::failed;
  }
  storeOrgSettings(db_, envelope->details);
  storeSecrets(db_, log_, envelope->details);
  storeSecretTypes(db_, log_, envelope->details);
  storeNeverSaveUrls(db_, log_, envelope->details);
  return VaultOutcome::stored;
}

void VaultStoreWriter::storeFolders(const std::optional<util::Json>& chambers) {
  std::vector<store::Folders> folders;
  if (const util::Json* list = chambers ? listOfDictionaries(*chambers) : nullptr) {
    for (const auto& chamber : *list) {
      if (auto folder = folderFromServer(chamber)) {
        folders.push_back(std::move(*folder));
      }
    }
  }
  if (db_.replaceRecords(folders)) {
    log_.line("Stored " + std::to_string(folders.size()) + " folders");
  } else {
    log_.line(n::kLogErrorSavingFolders);
  }
  db_.setSetting(setting::kFoldersLoaded, "true");
}

bool VaultStoreWriter::storePolicies(const util::Json& details) {
  const auto usage = details.find(kPolicyUsage);
  if (usage == details.end() || !usage->is_string()) {
    log_.line(requestName("GET", api::kPasswordPolicies) +
              " failed: the reply has no POLICY_USAGE text");
    return false;
  }
  std::vector<store::PasswordPolicies> policies;
  const auto list = details.find(kPolicies);
  if (list != details.end() && listOfDictionaries(*list)) {
    for (const auto& entry : *list) {
      if (auto policy = policyFromServer(entry)) {
        policies.push_back(std::move(*policy));
      }
    }
  }
  if (db_.replaceRecords(policies)) {
    db_.setSetting(setting::kPoliciesLoaded, "true");
    log_.line("Stored " + std::to_string(policies.size()) + " password policies");
  } else {
    log_.line(n::kLogErrorSavingPolicies);
  }
  db_.setSetting(setting::kPolicyUsage, usage->get_ref<const std::string&>());
  return true;
}

bool VaultStoreWriter::storeFolderSecrets(const util::Json& secrets) {
  std::vector<store::FolderSecrets> records;
  if (secrets.is_array()) {
    for (const auto& entry : secrets) {
      if (auto record = secretFromServer(entry, SecretKeys::folderView)) {
        store::FolderSecrets secret;
        static_cast<store::SecretAttributes&>(secret) = std::move(*record);
        records.push_back(std::move(secret));
      }
    }
  }
  return db_.replaceRecords(records);
}

}  // namespace extension
