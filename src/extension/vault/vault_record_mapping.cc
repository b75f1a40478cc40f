#include "extension/vault/vault_record_mapping.h"

#include <limits>
#include <unordered_map>

#include "store/predicate.h"

namespace extension {
namespace {

using store::SecretAttributes;

// What a server value becomes.
enum class Conversion {
  text,       // a string, as it is
  decimalId,  // decimal text, as an integer
  yesText,    // text: true exactly when "YES"
  trueText,   // text: true exactly when "true"
  boolean,    // a JSON Boolean
  int16,      // a JSON integer within 16 bits
  int64,      // a JSON integer
  urlList,    // a list of strings, as the text {"urls": list}
};

enum class OwnKey { no, yes };

template <class Record>
using Member = std::variant<std::optional<std::string> Record::*, std::int64_t Record::*,
                            std::int16_t Record::*, bool Record::*>;

// One row of a mapping table: the server's key, the conversion and the attribute it sets.
template <class Record>
struct Rule {
  std::string_view key;
  Conversion conversion;
  Member<Record> member;
  // The record's own identifier: a record whose identifier text does not parse is skipped.
  OwnKey own_key = OwnKey::no;
};

template <class Record>
using RuleMap = std::unordered_map<std::string_view, Rule<Record>>;

template <class Record>
RuleMap<Record> ruleMap(std::initializer_list<Rule<Record>> rules) {
  RuleMap<Record> map;
  for (const auto& rule : rules) {
    map.emplace(rule.key, rule);
  }
  return map;
}

// Sets the attribute of `rule` from `value` when it has the expected kind. False when `value`
// is text that should have been a decimal identifier and is not.
template <class Record>
bool apply(const Rule<Record>& rule, const FieldValue& value, Record& record) {
  const auto* text = std::get_if<std::string_view>(&value);
  const auto* flag = std::get_if<bool>(&value);
  const auto* integer = std::get_if<std::int64_t>(&value);
  switch (rule.conversion) {
    case Conversion::text:
      if (text != nullptr) {
        record.*std::get<std::optional<std::string> Record::*>(rule.member) = std::string(*text);
      }
      return true;
    case Conversion::decimalId:
      if (text != nullptr) {
        const auto id = store::parseDecimalInteger(*text);
        if (!id) {
          return false;
        }
        record.*std::get<std::int64_t Record::*>(rule.member) = *id;
      }
      return true;
    case Conversion::yesText:
      if (text != nullptr) {
        record.*std::get<bool Record::*>(rule.member) = *text == "YES";
      }
      return true;
    case Conversion::trueText:
      if (text != nullptr) {
        record.*std::get<bool Record::*>(rule.member) = *text == "true";
      }
      return true;
    case Conversion::boolean:
      if (flag != nullptr) {
        record.*std::get<bool Record::*>(rule.member) = *flag;
      }
      return true;
    case Conversion::int16:
      if (integer != nullptr && *integer >= std::numeric_limits<std::int16_t>::min() &&
          *integer <= std::numeric_limits<std::int16_t>::max()) {
        record.*std::get<std::int16_t Record::*>(rule.member) = static_cast<std::int16_t>(*integer);
      }
      return true;
    case Conversion::int64:
      if (integer != nullptr) {
        record.*std::get<std::int64_t Record::*>(rule.member) = *integer;
      }
      return true;
    case Conversion::urlList:
      if (const auto* urls = std::get_if<std::vector<std::string_view>>(&value)) {
        record.*std::get<std::optional<std::string> Record::*>(rule.member) = urlListText(*urls);
      }
      return true;
  }
  return true;
}

// Collects one record from its members.
template <class Record>
class Builder {
 public:
  explicit Builder(const RuleMap<Record>& rules, Record initial = {})
      : rules_(rules), record_(std::move(initial)) {}

  void add(std::string_view key, const FieldValue& value) {
    const auto found = rules_.find(key);
    if (found != rules_.end() && !apply(found->second, value, record_) &&
        found->second.own_key == OwnKey::yes) {
      skip_ = true;
    }
  }

  std::optional<Record> take() {
    std::optional<Record> record;
    if (!skip_) {
      record = std::move(record_);
    }
    record_ = Record{};
    skip_ = false;
    return record;
  }

 private:
  const RuleMap<Record>& rules_;
  Record record_{};
  bool skip_ = false;
};

template <class Record>
std::optional<Record> fromObject(const util::Json& object, const RuleMap<Record>& rules,
                                 Record initial = {}) {
  if (!object.is_object()) {
    return std::nullopt;
  }
  Builder<Record> builder(rules, std::move(initial));
  for (const auto& [key, value] : object.items()) {
    builder.add(key, fieldValue(value));
  }
  return builder.take();
}

// The secret mapping, one row per attribute with both key columns.
struct SecretRow {
  std::string_view open_vault_key;
  std::string_view folder_view_key;
  Conversion conversion;
  Member<SecretAttributes> member;
  OwnKey own_key = OwnKey::no;
};

using S = SecretAttributes;
using C = Conversion;

const SecretRow kSecretRows[] = {
    {"SECRETNAME", "secretname", C::text, &S::secret_name},
    {"SECRETID", "secretid", C::decimalId, &S::secretId, OwnKey::yes},
    {"SECRETTYPEID", "accounttype", C::decimalId, &S::secret_type_id},
    {"SECRETDATA", "secretData", C::text, &S::secretData},
    {"ISSHARED", "isshared", C::yesText, &S::is_shared},
    {"ISSHAREDTOUSERS", "issharedtousers", C::boolean, &S::is_shared_to_users},
    {"CLASSIFICATION", "classification", C::text, &S::classification},
    {"SECURENOTE", "notes", C::text, &S::secureNote},
    {"DESCRIPTION", "description", C::text, &S::secret_description},
    {"SECRETLOGO", "logo", C::text, &S::secret_logo},
    {"ISFAVOURITE", "isfavourites", C::boolean, &S::is_favorite},
    {"CUSTOMCOLUMN", "customcolumn", C::text, &S::custom_column},
    {"SECRETURL", "secreturl", C::text, &S::secret_url},
    {"TAGS", "tags", C::text, &S::tags},
    {"SHARINGLEVEL", "sharinglevel", C::int16, &S::sharing_level},
    {"POLICYID", "policyid", C::decimalId, &S::policyId},
    {"USERID", "userid", C::decimalId, &S::owner_id},
    {"SHARINGDIRECTION", "sharingtype", C::text, &S::sharing_direction},
    {"AUTOLOGIN", "autologon", C::boolean, &S::autologin},
    {"AUTOSUBMIT", "autosubmit", C::boolean, &S::autosubmit},
    {"SECRETURLS", "secretmultipleurl", C::urlList, &S::secret_urls},
    // sic: three s, in both replies.
    {"accesssctrlconfigured", "accesssctrlconfigured", C::trueText, &S::accesss_ctrl_configured},
    {"requeststatus", "requeststatus", C::int16, &S::request_status},
    {"displayaccctrlicon", "displayaccctrlicon", C::boolean, &S::display_acc_ctrl_icon},
    {"accessrequestid", "accessrequestid", C::decimalId, &S::access_request_id},
    {"FILES", "files", C::text, &S::files},
    {"CREATIONTIME", "creationtime", C::int64, &S::creation_time},
};

const RuleMap<SecretAttributes>& secretRules(SecretKeys keys) {
  static const auto tables = [] {
    std::pair<RuleMap<SecretAttributes>, RuleMap<SecretAttributes>> maps;
    for (const SecretRow& row : kSecretRows) {
      maps.first.emplace(
          row.open_vault_key,
          Rule<SecretAttributes>{row.open_vault_key, row.conversion, row.member, row.own_key});
      maps.second.emplace(
          row.folder_view_key,
          Rule<SecretAttributes>{row.folder_view_key, row.conversion, row.member, row.own_key});
    }
    return maps;
  }();
  return keys == SecretKeys::openVault ? tables.first : tables.second;
}

const RuleMap<store::Folders>& folderRules() {
  using F = store::Folders;
  static const auto rules = ruleMap<F>({
      {"chambername", C::text, &F::name},
      {"path", C::text, &F::path},
      {"chamberid", C::decimalId, &F::id, OwnKey::yes},
      {"description", C::text, &F::chamber_description},
      {"isshared", C::boolean, &F::isShared},
      {"ischconnotsharablesecrets", C::boolean, &F::notSharable},
      {"secretcount", C::int16, &F::secrets_count},
      {"sharinglevel", C::int16, &F::sharingLevel},
      {"chamberuserid", C::decimalId, &F::user_id},
      {"sharingtype", C::text, &F::sharing_type},
      {"parentchid", C::decimalId, &F::parent_id},
  });
  return rules;
}

const RuleMap<store::PasswordPolicies>& policyRules() {
  using P = store::PasswordPolicies;
  static const auto rules = ruleMap<P>({
      {"PASSWDRULE_AUTO_ID", C::decimalId, &P::id, OwnKey::yes},
      {"PASSWDRULENAME", C::text, &P::name},
      {"BEGINWITHLETTER", C::boolean, &P::beginWithLetter},
      {"MAXLENGTH", C::int16, &P::maxLength},
      {"MINLENGTH", C::int16, &P::minLength},
      {"NUMOFSPCLCHAR", C::int16, &P::noOfSpecialChars},
      {"NOTREQCHARS", C::text, &P::notRequiredChars},
      {"REQMIXEDCASE", C::boolean, &P::reqMixedCase},
      {"REQNUMERALS", C::boolean, &P::reqNumerals},
      {"REQSPCLCHAR", C::boolean, &P::reqSpecialChars},
      {"ISDEFAULT", C::boolean, &P::isDefault},
  });
  return rules;
}

const RuleMap<store::NeverSaveUrls>& neverSaveRules() {
  using N = store::NeverSaveUrls;
  static const auto rules = ruleMap<N>({
      {"NEVERSAVEURL_AUTO_ID", C::decimalId, &N::id, OwnKey::yes},
      {"URL", C::text, &N::url},
  });
  return rules;
}

}  // namespace

FieldValue fieldValue(const util::Json& value) {
  switch (value.type()) {
    case util::Json::value_t::string:
      return std::string_view(value.get_ref<const std::string&>());
    case util::Json::value_t::boolean:
      return value.get<bool>();
    case util::Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case util::Json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::monostate{};
      }
      return static_cast<std::int64_t>(number);
    }
    case util::Json::value_t::array: {
      std::vector<std::string_view> strings;
      strings.reserve(value.size());
      for (const auto& element : value) {
        if (!element.is_string()) {
          return std::monostate{};
        }
        strings.emplace_back(element.get_ref<const std::string&>());
      }
      return strings;
    }
    default:
      return std::monostate{};
  }
}

std::string urlListText(const std::vector<std::string_view>& urls) {
  std::string text = R"({"urls":[)";
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    util::appendJsonString(text, urls[i]);
  }
  text += "]}";
  return text;
}

struct SecretRecordBuilder::Impl {
  explicit Impl(SecretKeys keys) : builder(secretRules(keys)) {}
  Builder<SecretAttributes> builder;
};

SecretRecordBuilder::SecretRecordBuilder(SecretKeys keys) : impl_(std::make_unique<Impl>(keys)) {}

SecretRecordBuilder::~SecretRecordBuilder() = default;

void SecretRecordBuilder::add(std::string_view key, const FieldValue& value) {
  impl_->builder.add(key, value);
}

std::optional<store::SecretAttributes> SecretRecordBuilder::take() {
  return impl_->builder.take();
}

std::optional<store::SecretAttributes> secretFromServer(const util::Json& record, SecretKeys keys) {
  return fromObject(record, secretRules(keys));
}

std::optional<store::SecretAttributes> secretFromServer(const util::Json& record, SecretKeys keys,
                                                        store::SecretAttributes secret) {
  return fromObject(record, secretRules(keys), std::move(secret));
}

std::optional<store::Folders> folderFromServer(const util::Json& chamber) {
  return fromObject(chamber, folderRules());
}

std::optional<store::PasswordPolicies> policyFromServer(const util::Json& policy) {
  return fromObject(policy, policyRules());
}

std::optional<store::NeverSaveUrls> neverSaveUrlFromServer(const util::Json& entry) {
  return fromObject(entry, neverSaveRules());
}

store::SecretTypes secretTypeFromServer(std::string_view id, const util::Json& entry) {
  store::SecretTypes type;
  type.id = std::string(id);
  if (!entry.is_object()) {
    return type;
  }
  if (const auto name = entry.find("NAME"); name != entry.end() && name->is_string()) {
    type.name = name->get<std::string>();
  }
  if (const auto status = entry.find("STATUS"); status != entry.end() && status->is_boolean()) {
    type.status = status->get<bool>();
  }
  if (const auto fields = entry.find("FIELDS");
      fields != entry.end() && fields->is_array() &&
      std::all_of(fields->begin(), fields->end(),
                  [](const util::Json& field) { return field.is_object(); })) {
    type.fields = *fields;
  }
  return type;
}

}  // namespace extension
