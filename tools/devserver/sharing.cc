#include "devserver/sharing.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "devserver/vault.h"

namespace devserver {
namespace {

constexpr int kBadRequest = 400;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;

}  // namespace

Result<util::Json> shareDetails(const VaultData& data, std::string_view secret_id, ShareKind kind) {
  const Secret* secret = findSecret(data, secret_id);
  if (secret == nullptr) {
    return Failure{kNotFound, "Secret not found"};
  }
  if (secret->sharing_level < kManageLevel) {
    return Failure{kForbidden, "You are not allowed to view the sharing details of this secret"};
  }
  const bool users = kind == ShareKind::users;
  const auto& members = users ? data.users : data.groups;
  const auto& current = users ? secret->user_shares : secret->group_shares;
  util::Json list = util::Json::array();
  for (const auto& member : members) {
    if (users && (member.id == data.user.id || member.id == secret->owner_id)) {
      continue;
    }
    const auto share = std::find_if(current.begin(), current.end(),
                                    [&](const Share& s) { return s.id == member.id; });
    util::Json entry = util::Json::object();
    entry[users ? "userid" : "usergroupid"] = std::to_string(member.id);
    entry[users ? "username" : "usergroupname"] = member.name;
    if (users) {
      entry["email"] = member.email;
    }
    entry["isshared"] = share != current.end();
    entry["sharinglevel"] = share != current.end() ? share->level : 0;
    list.push_back(std::move(entry));
  }
  util::Json details = util::Json::object();
  details["secretid"] = std::to_string(secret->id);
  details["secretname"] = secret->name;
  details[users ? "users" : "usergroups"] = std::move(list);
  return details;
}

Result<util::Json> changeShares(VaultData& data, std::string_view secret_id, ShareKind kind,
                                std::string_view input) {
  const Secret* found = findSecret(data, secret_id);
  if (found == nullptr) {
    return Failure{kNotFound, "Secret not found"};
  }
  if (!settingEnabled(data, "ALLOW_SHARING_SECRETS")) {
    return Failure{kForbidden, "Sharing is disabled for your organisation"};
  }
  if (found->sharing_level < kManageLevel) {
    return Failure{kForbidden, "You are not allowed to share this secret"};
  }
  const bool users = kind == ShareKind::users;
  const std::string list_key = users ? "users" : "usergroups";
  const std::string id_key = users ? "userid" : "usergroupid";
  const auto parsed = util::parseJson(input);
  if (!parsed || !parsed->is_object() || !parsed->contains(list_key) ||
      !(*parsed)[list_key].is_array()) {
    return Failure{kBadRequest, "Expected {\"" + list_key + "\": [...]}"};
  }
  const auto& members = users ? data.users : data.groups;
  std::vector<Share> shares;
  for (const auto& entry : (*parsed)[list_key]) {
    std::optional<int64_t> id;
    if (entry.is_object() && entry.contains(id_key) && entry[id_key].is_string()) {
      id = parseId(entry[id_key].get<std::string>());
    }
    const bool level_ok = entry.is_object() && entry.contains("sharinglevel") &&
                          entry["sharinglevel"].is_number_integer() &&
                          entry["sharinglevel"].get<int>() >= 0 &&
                          entry["sharinglevel"].get<int>() <= kManageLevel;
    const bool member_ok = id && *id != data.user.id &&
                           std::any_of(members.begin(), members.end(),
                                       [&](const OrgMember& m) { return m.id == *id; });
    if (!member_ok || !level_ok) {
      return Failure{kBadRequest, "Unknown " + id_key + " or invalid sharinglevel"};
    }
    const int level = entry["sharinglevel"].get<int>();
    if (level > 0) {
      shares.push_back({*id, level});
    }
  }
  Secret secret = *found;
  (users ? secret.user_shares : secret.group_shares) = shares;
  const int64_t id = secret.id;
  storeSecret(data, std::move(secret));  // frees the record that `found` points to
  util::Json list = util::Json::array();
  for (const auto& share : shares) {
    util::Json entry = util::Json::object();
    entry[id_key] = std::to_string(share.id);
    entry["sharinglevel"] = share.level;
    list.push_back(std::move(entry));
  }
  util::Json details = util::Json::object();
  details["secretid"] = std::to_string(id);
  details[list_key] = std::move(list);
  return details;
}

}  // namespace devserver
