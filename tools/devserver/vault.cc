/*
 * An in-memory vault for a development server. Vault keeps one VaultData under a single mutex:
 * each public method locks it, reads or changes data_, and returns JSON details or a Failure
 * carrying a status and message. A copy of the seed data is kept so reset can restore it, and
 * next_id_ is shared by new secrets, never-save URLs and the access-request code. Secrets sit
 * behind shared_ptr<const Secret>, so an edit copies the record, changes the copy and swaps it in
 * through storeSecret. The access-request and sharing methods only take the lock and forward data_
 * to free functions.
 */
#include "devserver/vault.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "devserver/access_requests.h"
#include "devserver/protocol.h"
#include "devserver/secret_json.h"
#include "devserver/sharing.h"

namespace devserver {
namespace {

// Status codes for Failure; several paths below report with 200 and a message instead.
constexpr int kBadRequest = 400;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;

// ASCII-only lowercasing: bytes outside A–Z, including UTF-8 multibyte sequences, pass through
// unchanged, and the result does not depend on the C locale as std::tolower would.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return out;
}

// Identifiers go into replies as decimal strings rather than JSON numbers.
std::string decimal(int64_t value) {
  return std::to_string(value);
}

// ASCII case-folded ordering, so "apple" sorts before "Banana"; a plain comparison would put
// "Banana" first because 'B' is 66 and 'a' is 97. Folding to unsigned char places bytes above 127
// after all ASCII.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto fold = [](char c) {
      return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    return fold(x) < fold(y);
  });
}

// Slices one zero-based page; rows < 0 returns everything, and a negative page number counts as 0.
// Both bounds are clamped to the size: with 25 items and rows 10, page 2 gives items 20–24, and
// page 3 starts at 30, is clamped to 25 and gives an empty list.
template <typename T>
std::vector<T> pageOf(std::vector<T> items, Page page) {
  if (page.rows < 0) {
    return items;
  }
  const auto begin = std::min<std::size_t>(
      items.size(), static_cast<std::size_t>(std::max<int64_t>(page.number, 0) * page.rows));
  const auto end = std::min<std::size_t>(items.size(), begin + static_cast<std::size_t>(page.rows));
  return std::vector<T>(items.begin() + static_cast<std::ptrdiff_t>(begin),
                        items.begin() + static_cast<std::ptrdiff_t>(end));
}

// The scan covers every collection whose ids come from next_id_, so the next id handed out cannot
// clash with seeded ones. Empty data gives 0, so the first new id is 1.
int64_t highestId(const VaultData& data) {
  int64_t highest = 0;
  for (const auto& [id, secret] : data.secrets) {
    highest = std::max(highest, id);
  }
  for (const auto& [id, request] : data.access_requests) {
    highest = std::max(highest, id);
  }
  for (const auto& url : data.never_save_urls) {
    highest = std::max(highest, url.id);
  }
  return highest;
}

}  // namespace

// from_chars on a signed type accepts a leading '-' but not '+'. The value < 0 test rejects "-3".
// The end check rejects trailing text such as "12a", and out-of-range input fails through the
// error code.
std::optional<int64_t> parseId(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::string normalisedHost(std::string_view url_or_host) {
  std::string_view host = url_or_host;
  if (const auto scheme = host.find("://"); scheme != std::string_view::npos) {
    host.remove_prefix(scheme + 3);
  }
  host = host.substr(0, host.find_first_of("/?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos) {
    host.remove_prefix(at + 1);
  }
  host = host.substr(0, host.find(':'));
  std::string out = lower(host);
  // One leading "www." only: "bawww.nk.example" is a site of its own.
  if (out.starts_with("www.")) {
    out.erase(0, 4);
  }
  return out;
}

// initial_ is declared before data_, so it is copied before data_ moves the argument away.
// next_id_, declared last, can then read initial_.
Vault::Vault(VaultData data, AutoApprove auto_approve)
    : initial_(data),
      data_(std::move(data)),
      auto_approve_(auto_approve),
      next_id_(highestId(initial_) + 1) {}

// Restores the seed data and recomputes the counter, so ids handed out since construction will be
// given out again.
void Vault::reset() {
  std::lock_guard lock(mutex_);
  data_ = initial_;
  next_id_ = highestId(initial_) + 1;
}

int64_t Vault::userId() const {
  std::lock_guard lock(mutex_);
  return data_.user.id;
}

util::Json Vault::loginAccount() const {
  std::lock_guard lock(mutex_);
  return data_.account;
}

util::Json Vault::orgKeys() const {
  std::lock_guard lock(mutex_);
  return data_.org_keys;
}

// An empty stored passphrase never validates, not even against an empty value.
util::Json Vault::isValidAuthPass(std::string_view value) const {
  std::lock_guard lock(mutex_);
  util::Json details = util::Json::object();
  details["IS_VALID_AUTHPASS"] = !data_.auth_pass.empty() && value == data_.auth_pass;
  return details;
}

// A missing auth_pass skips the check entirely; a sent one must match the stored text exactly.
Result<VaultLoad> Vault::openVault(const std::optional<std::string>& auth_pass,
                                   int64_t limit) const {
  std::lock_guard lock(mutex_);
  if (auth_pass && *auth_pass != data_.auth_pass) {
    return Failure{200, "Invalid passphrase"};
  }
  VaultLoad load;
  load.me = data_.user.id;
  load.user_config = data_.user_config;
  load.secret_types = util::Json::object();
  for (const auto& type : data_.secret_types) {
    util::Json entry = util::Json::object();
    entry["NAME"] = type.name;
    entry["STATUS"] = type.enabled;
    entry["FIELDS"] = type.fields;
    load.secret_types[type.id] = std::move(entry);
  }
  load.never_save_urls = util::Json::array();
  for (const auto& url : data_.never_save_urls) {
    util::Json entry = util::Json::object();
    entry["NEVERSAVEURL_AUTO_ID"] = decimal(url.id);
    entry["URL"] = url.url;
    load.never_save_urls.push_back(std::move(entry));
  }
  // Secrets come in ascending id order from the map, so a limit keeps the lowest ids: with ids 5,
  // 9 and 12 and limit 2, the load holds 5 and 9. The pointers are shared, so serialising after
  // the lock is released still sees these versions even if an edit replaces them.
  const auto count =
      limit < 0 ? data_.secrets.size()
                : std::min<std::size_t>(data_.secrets.size(), static_cast<std::size_t>(limit));
  load.secrets.reserve(count);
  for (const auto& [id, secret] : data_.secrets) {
    if (load.secrets.size() == count) {
      break;
    }
    load.secrets.push_back(secret);
  }
  return load;
}

// Secret counts are taken over all secrets before paging, so each folder on the page shows its
// full total.
util::Json Vault::chambers(Page page) const {
  std::lock_guard lock(mutex_);
  std::map<int64_t, int64_t> counts;
  for (const auto& [id, secret] : data_.secrets) {
    ++counts[secret->folder_id];
  }
  std::map<int64_t, const Folder*> by_id;
  for (const auto& folder : data_.folders) {
    by_id[folder.id] = &folder;
  }
  // Builds the path by walking up through parents and prepending each name: Work (id 2, parent 0)
  // holding Bank (id 5, parent 2) gives "/Work/Bank". The walk stops at a parent id that names no
  // folder, which includes 0.
  auto pathOf = [&](const Folder& folder) {
    std::string path;
    std::set<int64_t> seen;  // a parent loop in hand-edited seed data must not hang the server
    for (const Folder* at = &folder; at != nullptr && seen.insert(at->id).second;) {
      path.insert(0, "/" + at->name);
      auto parent = by_id.find(at->parent_id);
      at = parent == by_id.end() ? nullptr : parent->second;
    }
    return path;
  };
  util::Json list = util::Json::array();
  // Pages follow the order of data_.folders, not sorted order.
  for (const auto& folder : pageOf(data_.folders, page)) {
    util::Json entry = util::Json::object();
    entry["chamberid"] = decimal(folder.id);
    entry["chambername"] = folder.name;
    entry["path"] = pathOf(folder);
    entry["description"] = folder.description;
    entry["isshared"] = folder.shared;
    entry["ischconnotsharablesecrets"] = folder.not_sharable;
    // A folder with no secrets reads 0, because operator[] adds a zero entry to the local map.
    entry["secretcount"] = counts[folder.id];
    entry["sharinglevel"] = folder.sharing_level;
    entry["chamberuserid"] = decimal(folder.owner_id);
    entry["sharingtype"] = folder.sharing_type;
    entry["parentchid"] = decimal(folder.parent_id);
    list.push_back(std::move(entry));
  }
  return list;
}

util::Json Vault::passwordPolicies() const {
  std::lock_guard lock(mutex_);
  util::Json list = util::Json::array();
  for (const auto& policy : data_.policies) {
    util::Json entry = util::Json::object();
    entry["PASSWDRULE_AUTO_ID"] = decimal(policy.id);
    entry["PASSWDRULENAME"] = policy.name;
    entry["BEGINWITHLETTER"] = policy.begin_with_letter;
    entry["MAXLENGTH"] = policy.max_length;
    entry["MINLENGTH"] = policy.min_length;
    entry["NUMOFSPCLCHAR"] = policy.special_chars;
    entry["NOTREQCHARS"] = policy.not_required_chars;
    entry["REQMIXEDCASE"] = policy.mixed_case;
    entry["REQNUMERALS"] = policy.numerals;
    entry["REQSPCLCHAR"] = policy.special;
    entry["ISDEFAULT"] = policy.is_default;
    list.push_back(std::move(entry));
  }
  util::Json details = util::Json::object();
  details["POLICY_USAGE"] = data_.policy_usage;
  details["POLICIES"] = std::move(list);
  return details;
}

// An unparseable id and an unknown folder both give 404.
Result<util::Json> Vault::folderSecrets(std::string_view folder_id, bool ascending,
                                        Page page) const {
  std::lock_guard lock(mutex_);
  const auto id = parseId(folder_id);
  const bool known = id && std::any_of(data_.folders.begin(), data_.folders.end(),
                                       [&](const Folder& folder) { return folder.id == *id; });
  if (!known) {
    return Failure{kNotFound, "Folder not found"};
  }
  std::vector<const Secret*> members;
  for (const auto& [secret_id, secret] : data_.secrets) {
    if (secret->folder_id == *id) {
      members.push_back(secret.get());
    }
  }
  // The stable sort keeps map (id) order for names equal after folding: "bank" with id 3 and
  // "Bank" with id 7 come out 3 then 7 in both directions, because swapping the arguments still
  // yields a tie. Paging runs after sorting, so pages slice the sorted list.
  std::stable_sort(members.begin(), members.end(), [&](const Secret* a, const Secret* b) {
    return ascending ? lessIgnoringCase(a->name, b->name) : lessIgnoringCase(b->name, a->name);
  });
  util::Json list = util::Json::array();
  for (const Secret* secret : pageOf(std::move(members), page)) {
    list.push_back(folderViewEntry(*secret, data_.user.id));
  }
  return list;
}

Result<util::Json> Vault::secretDetails(std::string_view secret_id) const {
  std::lock_guard lock(mutex_);
  const Secret* secret = findSecret(data_, secret_id);
  if (secret == nullptr) {
    return Failure{200, "Secret not found"};
  }
  // The secret's data is included unless the secret is access-controlled and not currently checked
  // out.
  const bool with_data = !secret->access_controlled || secret->request_status == kCheckedOut;
  util::Json details = util::Json::object();
  // SECRETS holds the details serialised to compact JSON text, a string inside the reply rather
  // than a nested object.
  details["SECRETS"] = util::dumpCompact(detailsObject(*secret, data_.user.id, with_data));
  return details;
}

Result<util::Json> Vault::recordings(std::string_view url) const {
  std::lock_guard lock(mutex_);
  auto it = data_.recordings.find(normalisedHost(url));
  if (url.empty() || it == data_.recordings.end() || it->second.empty()) {
    return Failure{200, "No recording found for this site"};
  }
  util::Json details = util::Json::object();
  for (const auto& recording : it->second) {
    util::Json entry = util::Json::object();
    entry["default"] = recording.is_default;
    entry["steps"] = recording.steps;
    // Recordings are keyed by their id, so a later recording with the same id replaces an earlier
    // one in the reply.
    details[recording.id] = std::move(entry);
  }
  return details;
}

Result<util::Json> Vault::addSecret(const util::Json& input) {
  std::lock_guard lock(mutex_);
  // The organisation setting must be the string "true"; a missing setting refuses the add.
  if (!settingEnabled(data_, "ALLOW_ADD_SECRETS")) {
    return Failure{kForbidden, "Adding secrets is disabled for your organisation"};
  }
  Secret secret;
  secret.owner_id = data_.user.id;
  secret.sharing_level = kManageLevel;
  // There is no break, so if several policies are marked default, the last one wins.
  for (const auto& policy : data_.policies) {
    if (policy.is_default) {
      secret.policy_id = policy.id;
    }
  }
  if (const auto applied = applySecretInput(input, secret); !applied) {
    return Failure{kBadRequest, applied.error()};
  }
  if (secret.name.empty()) {
    return Failure{kBadRequest, "The secret needs a name"};
  }
  // Type ids are compared as text against the decimal form, so a type stored as "07" never matches
  // type_id 7.
  const bool known_type =
      std::any_of(data_.secret_types.begin(), data_.secret_types.end(),
                  [&](const SecretType& type) { return type.id == decimal(secret.type_id); });
  if (!known_type) {
    return Failure{kBadRequest, "Unknown secret type"};
  }
  const bool known_folder =
      secret.folder_id == 0 ||
      std::any_of(data_.folders.begin(), data_.folders.end(),
                  [&](const Folder& folder) { return folder.id == secret.folder_id; });
  if (!known_folder) {
    return Failure{kBadRequest, "Folder not found"};
  }
  // Every check comes before this line, so a rejected add uses up no id. The creation time is a
  // fixed millisecond base plus the id, so later secrets get later times.
  secret.id = next_id_++;
  secret.creation_time = 1'700'000'000'000 + secret.id;
  util::Json reply = folderViewEntry(secret, data_.user.id);
  storeSecret(data_, std::move(secret));
  return reply;
}

// Requires at least modify level. The edit works on a copy, so a rejected input leaves the stored
// record untouched.
Result<util::Json> Vault::editSecret(std::string_view secret_id, const util::Json& input) {
  std::lock_guard lock(mutex_);
  const Secret* found = findSecret(data_, secret_id);
  if (found == nullptr) {
    return Failure{kNotFound, "Secret not found"};
  }
  if (found->sharing_level < kModifyLevel) {
    return Failure{kForbidden, "You are not allowed to modify this secret"};
  }
  Secret secret = *found;
  if (const auto applied = applySecretInput(input, secret); !applied) {
    return Failure{kBadRequest, applied.error()};
  }
  if (secret.name.empty()) {
    return Failure{kBadRequest, "The secret needs a name"};
  }
  // Restores the id in case the input changed it, so the store replaces this secret instead of
  // creating or overwriting another.
  secret.id = found->id;
  // The reply is built before storeSecret, which may drop the record `found` points to.
  util::Json reply = folderViewEntry(secret, data_.user.id);
  storeSecret(data_, std::move(secret));
  return reply;
}

// Takes comma-separated ids and checks every one before erasing any, so one unknown id or too low
// a level deletes nothing. An empty string or a trailing comma like "4," fails on the empty part.
// "4,4" erases once but lists "4" twice.
Result<util::Json> Vault::deleteSecrets(std::string_view secret_ids) {
  std::lock_guard lock(mutex_);
  std::vector<int64_t> ids;
  while (true) {
    const auto comma = secret_ids.find(',');
    const Secret* secret = findSecret(data_, secret_ids.substr(0, comma));
    if (secret == nullptr) {
      return Failure{200, "Secret not found"};
    }
    if (secret->sharing_level < kManageLevel) {
      return Failure{200, "You are not allowed to delete " + secret->name};
    }
    ids.push_back(secret->id);
    if (comma == std::string_view::npos) {
      break;
    }
    secret_ids.remove_prefix(comma + 1);
  }
  util::Json deleted = util::Json::array();
  for (const int64_t id : ids) {
    data_.secrets.erase(id);
    deleted.push_back(decimal(id));
  }
  util::Json details = util::Json::object();
  details["deletedSecrets"] = std::move(deleted);
  return details;
}

// Validates every entry before changing anything, so the change is all-or-nothing. Duplicate
// entries for one secret apply in order and the last wins. The reply echoes the request list as
// sent.
Result<util::Json> Vault::changeFavourites(const util::Json& input) {
  std::lock_guard lock(mutex_);
  const auto list = input.find("favorites");
  if (list == input.end() || !list->is_array() || list->empty()) {
    return Failure{200, "Invalid favourites request"};
  }
  std::vector<std::pair<int64_t, bool>> changes;
  for (const auto& entry : *list) {
    if (!entry.is_object() || !entry.contains("secretid") || !entry["secretid"].is_string() ||
        !entry.contains("favorite") || !entry["favorite"].is_boolean()) {
      return Failure{200, "Invalid favourites request"};
    }
    const Secret* secret = findSecret(data_, entry["secretid"].get<std::string>());
    if (secret == nullptr) {
      return Failure{200, "Secret not found"};
    }
    changes.emplace_back(secret->id, entry["favorite"].get<bool>());
  }
  for (const auto& [id, favourite] : changes) {
    // at() cannot throw here: each id was just found under the same lock.
    Secret secret = *data_.secrets.at(id);
    secret.favourite = favourite;
    storeSecret(data_, std::move(secret));
  }
  util::Json details = util::Json::object();
  details["favorites"] = *list;
  return details;
}

// Every entry must be an object with string operatedOnId and operatedOnName, an operationType of
// SecretAccessed or SecretViewed, and an integer scope. Nothing is appended unless all entries
// pass.
Result<util::Json> Vault::audit(const util::Json& input) {
  std::lock_guard lock(mutex_);
  const auto list = input.find("operationDetails");
  if (list == input.end() || !list->is_array() || list->empty()) {
    return Failure{200, "Invalid audit request"};
  }
  for (const auto& entry : *list) {
    const bool valid =
        entry.is_object() && entry.contains("operatedOnId") && entry["operatedOnId"].is_string() &&
        entry.contains("operatedOnName") && entry["operatedOnName"].is_string() &&
        entry.contains("operationType") &&
        (entry["operationType"] == "SecretAccessed" || entry["operationType"] == "SecretViewed") &&
        entry.contains("scope") && entry["scope"].is_number_integer();
    if (!valid) {
      return Failure{200, "Invalid audit request"};
    }
  }
  for (const auto& entry : *list) {
    data_.audit_trail.push_back(entry);
  }
  util::Json details = util::Json::object();
  details["recorded"] = list->size();
  return details;
}

// Forwards with the lock held, turning the AutoApprove setting into a plain bool; next_id_ is
// passed along with data_.
Result<util::Json> Vault::requestAccess(std::string_view secret_id, const util::Json& data) {
  std::lock_guard lock(mutex_);
  return devserver::requestAccess(data_, next_id_, secret_id, data,
                                  auto_approve_ == AutoApprove::yes);
}

// This and the request methods below only take the lock; the free functions of the same names do
// the work on data_.
Result<util::Json> Vault::checkOut(std::string_view request_id) {
  std::lock_guard lock(mutex_);
  return devserver::checkOut(data_, request_id);
}

Result<util::Json> Vault::checkIn(std::string_view request_id) {
  std::lock_guard lock(mutex_);
  return devserver::checkIn(data_, request_id);
}

Result<util::Json> Vault::requestDetails(std::string_view request_id) const {
  std::lock_guard lock(mutex_);
  return devserver::requestDetails(data_, request_id);
}

Result<util::Json> Vault::cancelRequest(std::string_view request_id) {
  std::lock_guard lock(mutex_);
  return devserver::cancelRequest(data_, request_id);
}

Result<util::Json> Vault::decideRequest(std::string_view request_id, bool approve) {
  std::lock_guard lock(mutex_);
  return devserver::decideRequest(data_, request_id, approve);
}

// Sharing reads and changes are forwarded under the lock in the same way.
Result<util::Json> Vault::shares(std::string_view secret_id, ShareKind kind) const {
  std::lock_guard lock(mutex_);
  return shareDetails(data_, secret_id, kind);
}

Result<util::Json> Vault::changeShares(std::string_view secret_id, ShareKind kind,
                                       std::string_view input) {
  std::lock_guard lock(mutex_);
  return devserver::changeShares(data_, secret_id, kind, input);
}

// The duplicate check compares whole URLs case-insensitively. A duplicate is reported as status
// "failed" inside a normal reply, not as a Failure.
Result<util::Json> Vault::addNeverSaveUrl(const Params& data) {
  std::lock_guard lock(mutex_);
  const auto url = paramValue(data, protocol::kNeverSaveUrlKey);
  if (!url || url->empty()) {
    return Failure{200, "URL is required"};
  }
  util::Json details = util::Json::object();
  for (const auto& existing : data_.never_save_urls) {
    if (lower(existing.url) == lower(*url)) {
      details["status"] = "failed";
      details["message"] = "The URL is already in the never save list";
      return details;
    }
  }
  // The id comes from the shared counter, which highestId also scans after a reset.
  NeverSaveUrl entry{next_id_++, *url};
  data_.never_save_urls.push_back(entry);
  util::Json object = util::Json::object();
  object["URL"] = entry.url;
  object["NEVERSAVEURL_AUTO_ID"] = decimal(entry.id);
  details["status"] = "success";
  details["neverurlobj"] = std::move(object);
  return details;
}

// Removes only the first case-insensitive match. An absent URL answers status "failed" with the
// protocol's message rather than a Failure.
Result<util::Json> Vault::deleteNeverSaveUrl(const Params& data) {
  std::lock_guard lock(mutex_);
  const auto url = paramValue(data, protocol::kNeverSaveUrlKey);
  if (!url || url->empty()) {
    return Failure{200, "URL is required"};
  }
  auto& urls = data_.never_save_urls;
  const auto it = std::find_if(urls.begin(), urls.end(), [&](const NeverSaveUrl& entry) {
    return lower(entry.url) == lower(*url);
  });
  util::Json details = util::Json::object();
  if (it == urls.end()) {
    details["status"] = "failed";
    details["message"] = protocol::kAlreadyDeletedUrl;
    return details;
  }
  urls.erase(it);
  details["status"] = "success";
  details["message"] = "The URL has been deleted from the never save list";
  return details;
}

// The file id is matched as exact text; the first match in the secret's list is returned.
Result<util::Json> Vault::secretFile(std::string_view secret_id, std::string_view file_id) const {
  std::lock_guard lock(mutex_);
  const Secret* secret = findSecret(data_, secret_id);
  if (secret == nullptr) {
    return Failure{200, "Secret not found"};
  }
  for (const auto& file : secret->files) {
    if (file.id == file_id) {
      util::Json details = util::Json::object();
      details["FILENAME"] = file.name;
      details["FILEDATA"] = file.content_base64;
      return details;
    }
  }
  return Failure{200, "File not found"};
}

// Returns a copy, so the caller can read it after the lock is released.
std::vector<util::Json> Vault::auditTrail() const {
  std::lock_guard lock(mutex_);
  return data_.audit_trail;
}

// Non-numeric or negative ids give null. The pointer stays valid only while the lock is held and
// the record is not replaced through storeSecret.
const Secret* findSecret(const VaultData& data, std::string_view id) {
  const auto parsed = parseId(id);
  if (!parsed) {
    return nullptr;
  }
  const auto it = data.secrets.find(*parsed);
  return it == data.secrets.end() ? nullptr : it->second.get();
}

// Inserts or replaces by secret.id. Replacing installs a new shared_ptr, so holders of the old
// one, such as a load being serialised, keep the old version.
void storeSecret(VaultData& data, Secret secret) {
  const int64_t id = secret.id;
  data.secrets[id] = std::make_shared<const Secret>(std::move(secret));
}

// Only a value equal to "true" turns a setting on; a missing key reads as off.
bool settingEnabled(const VaultData& data, std::string_view name) {
  const auto it = data.user_config.find(name);
  return it != data.user_config.end() && *it == "true";
}

}  // namespace devserver
