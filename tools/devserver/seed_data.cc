#include "devserver/seed_data.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "devserver/vault.h"
#include "util/base64.h"

namespace devserver {
namespace {

// Thrown while reading and caught at the entry of parseSeed.
struct SeedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SeedReader {
 public:
  SeedReader(const util::Json& object, std::string where)
      : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) {
      fail("", "an object");
    }
  }

  bool has(const char* key) const { return object_.contains(key); }

  const util::Json& any(const char* key) const {
    if (!object_.contains(key)) {
      fail(key, "present");
    }
    return object_[key];
  }

  std::string text(const char* key) const {
    const auto& value = any(key);
    if (!value.is_string()) {
      fail(key, "a string");
    }
    return value.get<std::string>();
  }

  std::string text(const char* key, std::string fallback) const {
    return has(key) ? text(key) : fallback;
  }

  int64_t id(const char* key) const {
    const auto parsed = parseId(text(key));
    if (!parsed) {
      fail(key, "decimal text");
    }
    return *parsed;
  }

  int64_t id(const char* key, int64_t fallback) const { return has(key) ? id(key) : fallback; }

  int64_t integer(const char* key, int64_t fallback) const {
    if (!has(key)) {
      return fallback;
    }
    if (!object_[key].is_number_integer()) {
      fail(key, "an integer");
    }
    return object_[key].get<int64_t>();
  }

  bool flag(const char* key, bool fallback) const {
    if (!has(key)) {
      return fallback;
    }
    if (!object_[key].is_boolean()) {
      fail(key, "a boolean");
    }
    return object_[key].get<bool>();
  }

  const util::Json& list(const char* key) const {
    static const util::Json kEmpty = util::Json::array();
    if (!has(key)) {
      return kEmpty;
    }
    if (!object_[key].is_array()) {
      fail(key, "a list");
    }
    return object_[key];
  }

  SeedReader child(const char* key) const { return SeedReader(any(key), path(key)); }
  std::string path(const std::string& key) const { return where_ + "." + key; }

 private:
  [[noreturn]] void fail(const std::string& key, const char* expected) const {
    throw SeedError(path(key) + " must be " + expected);
  }

  const util::Json& object_;
  std::string where_;
};

std::vector<Share> readShares(const SeedReader& reader, const char* key) {
  std::vector<Share> shares;
  std::size_t index = 0;
  for (const auto& entry : reader.list(key)) {
    SeedReader share(entry, reader.path(key) + "[" + std::to_string(index++) + "]");
    shares.push_back({share.id("id"), static_cast<int>(share.integer("level", kViewLevel))});
  }
  return shares;
}

Secret readSecret(const SeedReader& reader, int64_t me) {
  Secret secret;
  secret.id = reader.id("id");
  secret.name = reader.text("name");
  secret.type_id = reader.id("type");
  secret.folder_id = reader.id("folder", 0);
  if (reader.has("fields")) {
    // The devserver does no cryptography: a seeded secret's data is the Base64 of its field
    // values, which looks like ciphertext to the extension and can be read in a demo.
    secret.secret_data = util::base64Encode(util::dumpCompact(reader.any("fields")));
  } else {
    secret.secret_data = reader.text("secretData", "");
  }
  for (const auto& url : reader.list("urls")) {
    if (!url.is_string()) {
      throw SeedError(reader.path("urls") + " must hold strings");
    }
    secret.urls.push_back(url.get<std::string>());
  }
  secret.url = reader.text("url", secret.urls.empty() ? "" : secret.urls.front());
  secret.description = reader.text("description", "");
  secret.tags = reader.text("tags", "");
  secret.classification = reader.text("classification", "P");
  if (secret.classification != "P" && secret.classification != "E") {
    throw SeedError(reader.path("classification") + " must be \"P\" or \"E\"");
  }
  secret.favourite = reader.flag("favourite", false);
  secret.notes = reader.text("notes", "");
  if (reader.has("customColumns")) {
    secret.custom_column = util::dumpCompact(reader.any("customColumns"));
  }
  secret.logo = reader.text("logo", "");
  secret.policy_id = reader.id("policy", 0);
  secret.owner_id = reader.id("owner", me);
  secret.sharing_level = static_cast<int>(
      reader.integer("sharingLevel", secret.owner_id == me ? kManageLevel : kViewLevel));
  secret.autologin = reader.flag("autologin", true);
  secret.autosubmit = reader.flag("autosubmit", true);
  secret.access_controlled = reader.flag("accessControlled", false);
  secret.user_shares = readShares(reader, "userShares");
  secret.group_shares = readShares(reader, "groupShares");
  std::size_t index = 0;
  for (const auto& entry : reader.list("files")) {
    SeedReader file(entry, reader.path("files") + "[" + std::to_string(index++) + "]");
    secret.files.push_back(
        {file.text("id"), file.text("name"), util::base64Encode(file.text("text"))});
  }
  secret.creation_time = reader.integer("created", 1'690'000'000'000);
  return secret;
}

template <typename Read>
void eachEntry(const SeedReader& root, const char* key, Read read) {
  std::size_t index = 0;
  for (const auto& entry : root.list(key)) {
    read(SeedReader(entry, root.path(key) + "[" + std::to_string(index++) + "]"));
  }
}

VaultData readSeed(const util::Json& json) {
  const SeedReader root(json, "seed");
  VaultData data;
  const SeedReader user = root.child("user");
  data.user.id = user.id("id");
  data.user.email = user.text("email");
  data.user.name = user.text("name");
  data.user.picture_base64 = user.text("picture");
  if (!util::base64Decode(data.user.picture_base64)) {
    throw SeedError("seed.user.picture must be Base64");
  }
  data.user.location = user.text("location", "us");
  data.auth_pass = root.text("authPass");
  data.account = root.any("account");
  data.org_keys = root.any("orgKeys");
  data.user_config = root.any("userConfig");
  for (const auto& [key, value] : data.user_config.items()) {
    if (!value.is_string()) {
      throw SeedError("seed.userConfig." + key + " must be a string");
    }
  }
  data.policy_usage = root.text("policyUsage");
  eachEntry(root, "users", [&](const SeedReader& r) {
    data.users.push_back({r.id("id"), r.text("name"), r.text("email")});
  });
  eachEntry(root, "groups", [&](const SeedReader& r) {
    data.groups.push_back({r.id("id"), r.text("name"), ""});
  });
  eachEntry(root, "secretTypes", [&](const SeedReader& r) {
    data.secret_types.push_back({r.text("id"), r.text("name"), r.flag("enabled", true),
                                 r.has("fields") ? r.any("fields") : util::Json::array()});
  });
  eachEntry(root, "folders", [&](const SeedReader& r) {
    Folder folder;
    folder.id = r.id("id");
    folder.name = r.text("name");
    folder.parent_id = r.id("parent", 0);
    folder.description = r.text("description", "");
    folder.shared = r.flag("shared", false);
    folder.not_sharable = r.flag("notSharable", false);
    folder.sharing_level = static_cast<int>(r.integer("sharingLevel", kManageLevel));
    folder.owner_id = r.id("owner", data.user.id);
    folder.sharing_type = r.text("sharingType", folder.shared ? "SHARED" : "NOT_SHARED");
    data.folders.push_back(std::move(folder));
  });
  eachEntry(root, "policies", [&](const SeedReader& r) {
    PasswordPolicy policy;
    policy.id = r.id("id");
    policy.name = r.text("name");
    policy.is_default = r.flag("default", false);
    policy.min_length = static_cast<int>(r.integer("minLength", 8));
    policy.max_length = static_cast<int>(r.integer("maxLength", 64));
    policy.special_chars = static_cast<int>(r.integer("specialChars", 0));
    policy.begin_with_letter = r.flag("beginWithLetter", false);
    policy.mixed_case = r.flag("mixedCase", false);
    policy.numerals = r.flag("numerals", false);
    policy.special = r.flag("special", false);
    policy.not_required_chars = r.text("notRequiredChars", "");
    data.policies.push_back(std::move(policy));
  });
  eachEntry(root, "neverSaveUrls", [&](const SeedReader& r) {
    data.never_save_urls.push_back({r.id("id"), r.text("url")});
  });
  eachEntry(root, "recordings", [&](const SeedReader& r) {
    const auto& steps = r.any("steps");
    data.recordings[normalisedHost(r.text("host"))].push_back(
        {r.text("id"), r.flag("default", false),
         steps.is_string() ? steps.get<std::string>() : util::dumpCompact(steps)});
  });
  eachEntry(root, "secrets", [&](const SeedReader& r) {
    Secret secret = readSecret(r, data.user.id);
    if (data.secrets.count(secret.id) != 0) {
      throw SeedError(r.path("id") + " repeats secret " + std::to_string(secret.id));
    }
    data.secrets[secret.id] = std::make_shared<const Secret>(std::move(secret));
  });
  eachEntry(root, "accessRequests", [&](const SeedReader& r) {
    AccessRequest request;
    request.id = r.id("id");
    request.secret_id = r.id("secret");
    request.status = static_cast<int>(r.integer("status", kRequestPending));
    request.data = r.has("data") ? r.any("data") : util::Json::object();
    request.requested_at = r.integer("requested", 1'700'000'000'000);
    const auto secret = data.secrets.find(request.secret_id);
    if (secret == data.secrets.end() || !secret->second->access_controlled) {
      throw SeedError(r.path("secret") + " must name an access-controlled secret");
    }
    Secret changed = *secret->second;
    changed.request_status = request.status;
    changed.access_request_id = request.id;
    secret->second = std::make_shared<const Secret>(std::move(changed));
    data.access_requests[request.id] = std::move(request);
  });
  return data;
}

}  // namespace

Result<VaultData> parseSeed(std::string_view text) {
  const auto json = util::parseJson(text);
  if (!json) {
    return Failure{0, "the seed file is not JSON"};
  }
  try {
    return readSeed(*json);
  } catch (const SeedError& error) {
    return Failure{0, error.what()};
  } catch (const util::Json::exception& error) {
    return Failure{0, error.what()};
  }
}

Result<VaultData> loadSeedFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return Failure{0, "cannot read " + path.string()};
  }
  std::stringstream text;
  text << file.rdbuf();
  auto result = parseSeed(text.str());
  if (!result.ok()) {
    return Failure{0, path.string() + ": " + result.error().message};
  }
  return result;
}

std::filesystem::path defaultSeedPath(const std::filesystem::path& program) {
  const auto folder = program.parent_path();
  for (const auto& candidate :
       {folder / KEYRONA_DEVSERVER_SEED_NAME,
        (folder / KEYRONA_DEVSERVER_INSTALLED_SEED_DIR / KEYRONA_DEVSERVER_SEED_NAME)
            .lexically_normal()}) {
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) {
      return candidate;
    }
  }
  return KEYRONA_DEVSERVER_SOURCE_SEED;
}

}  // namespace devserver
