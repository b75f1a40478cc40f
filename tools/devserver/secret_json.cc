#include "devserver/secret_json.h"

#include <charconv>

namespace devserver {
namespace {

std::string decimal(int64_t value) {
  return std::to_string(value);
}

// An identifier sent as decimal text or as a JSON integer.
std::optional<int64_t> identifier(const util::Json& value) {
  if (value.is_number_integer()) {
    return value.get<int64_t>();
  }
  if (!value.is_string()) {
    return std::nullopt;
  }
  const auto& text = value.get_ref<const std::string&>();
  int64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return parsed;
}

// A URL list sent as a JSON list of strings or as the text {"urls": [...]}.
std::optional<std::vector<std::string>> urlList(const util::Json& value) {
  const util::Json* list = &value;
  std::optional<util::Json> parsed;
  if (value.is_string()) {
    parsed = util::parseJson(value.get_ref<const std::string&>());
    if (!parsed || !parsed->is_object() || !parsed->contains("urls")) {
      return std::nullopt;
    }
    list = &(*parsed)["urls"];
  }
  if (!list->is_array()) {
    return std::nullopt;
  }
  std::vector<std::string> urls;
  for (const auto& url : *list) {
    if (!url.is_string()) {
      return std::nullopt;
    }
    urls.push_back(url.get<std::string>());
  }
  return urls;
}

}  // namespace

bool isShared(const Secret& secret, int64_t me) {
  return secret.owner_id != me || !secret.user_shares.empty() || !secret.group_shares.empty();
}

std::optional<std::string> sharingDirection(const Secret& secret, int64_t me) {
  if (secret.owner_id != me) {
    return "SHARED_TO_ME";
  }
  if (isShared(secret, me)) {
    return "SHARED_BY_ME";
  }
  return std::nullopt;
}

std::string urlsText(const Secret& secret) {
  util::Json urls = util::Json::object();
  urls["urls"] = secret.urls;
  return util::dumpCompact(urls);
}

std::optional<std::string> filesText(const Secret& secret) {
  if (secret.files.empty()) {
    return std::nullopt;
  }
  util::Json files = util::Json::array();
  for (const auto& file : secret.files) {
    util::Json entry = util::Json::object();
    entry["FILEID"] = file.id;
    entry["FILENAME"] = file.name;
    entry["FILESIZE"] = file.content_base64.size() / 4 * 3;
    files.push_back(std::move(entry));
  }
  return util::dumpCompact(files);
}

void writeVaultEntry(JsonWriter& out, const Secret& secret, int64_t me) {
  out.beginObject();
  out.key("SECRETID");
  out.string(decimal(secret.id));
  out.key("SECRETNAME");
  out.string(secret.name);
  out.key("SECRETTYPEID");
  out.string(decimal(secret.type_id));
  // An access-controlled secret's data is only handed out by a check-out.
  if (!secret.access_controlled && !secret.secret_data.empty()) {
    out.key("SECRETDATA");
    out.string(secret.secret_data);
  }
  out.key("ISSHARED");
  out.string(isShared(secret, me) ? "YES" : "NO");
  out.key("ISSHAREDTOUSERS");
  out.boolean(isShared(secret, me));
  out.key("CLASSIFICATION");
  out.string(secret.classification);
  if (!secret.notes.empty()) {
    out.key("SECURENOTE");
    out.string(secret.notes);
  }
  if (!secret.description.empty()) {
    out.key("DESCRIPTION");
    out.string(secret.description);
  }
  if (!secret.logo.empty()) {
    out.key("SECRETLOGO");
    out.string(secret.logo);
  }
  out.key("ISFAVOURITE");
  out.boolean(secret.favourite);
  if (!secret.custom_column.empty()) {
    out.key("CUSTOMCOLUMN");
    out.string(secret.custom_column);
  }
  if (!secret.url.empty()) {
    out.key("SECRETURL");
    out.string(secret.url);
  }
  if (!secret.tags.empty()) {
    out.key("TAGS");
    out.string(secret.tags);
  }
  out.key("SHARINGLEVEL");
  out.number(secret.sharing_level);
  if (secret.policy_id != 0) {
    out.key("POLICYID");
    out.string(decimal(secret.policy_id));
  }
  out.key("USERID");
  out.string(decimal(secret.owner_id));
  if (auto direction = sharingDirection(secret, me)) {
    out.key("SHARINGDIRECTION");
    out.string(*direction);
  }
  out.key("AUTOLOGIN");
  out.boolean(secret.autologin);
  out.key("AUTOSUBMIT");
  out.boolean(secret.autosubmit);
  out.key("SECRETURLS");
  out.beginArray();
  for (const auto& url : secret.urls) {
    out.string(url);
  }
  out.endArray();
  out.key("accesssctrlconfigured");  // sic
  out.string(secret.access_controlled ? "true" : "false");
  out.key("requeststatus");
  out.number(secret.request_status);
  out.key("displayaccctrlicon");
  out.boolean(secret.access_controlled);
  if (secret.access_request_id != 0) {
    out.key("accessrequestid");
    out.string(decimal(secret.access_request_id));
  }
  if (auto files = filesText(secret)) {
    out.key("FILES");
    out.string(*files);
  }
  out.key("CREATIONTIME");
  out.number(secret.creation_time);
  out.endObject();
}

util::Json folderViewEntry(const Secret& secret, int64_t me) {
  util::Json entry = util::Json::object();
  entry["secretid"] = decimal(secret.id);
  entry["secretname"] = secret.name;
  entry["accounttype"] = decimal(secret.type_id);
  if (!secret.access_controlled && !secret.secret_data.empty()) {
    entry["secretData"] = secret.secret_data;
  }
  entry["isshared"] = isShared(secret, me) ? "YES" : "NO";
  entry["issharedtousers"] = isShared(secret, me);
  entry["classification"] = secret.classification;
  if (!secret.notes.empty()) {
    entry["notes"] = secret.notes;
  }
  if (!secret.description.empty()) {
    entry["description"] = secret.description;
  }
  if (!secret.logo.empty()) {
    entry["logo"] = secret.logo;
  }
  entry["isfavourites"] = secret.favourite;
  if (!secret.custom_column.empty()) {
    entry["customcolumn"] = secret.custom_column;
  }
  if (!secret.url.empty()) {
    entry["secreturl"] = secret.url;
  }
  if (!secret.tags.empty()) {
    entry["tags"] = secret.tags;
  }
  entry["sharinglevel"] = secret.sharing_level;
  if (secret.policy_id != 0) {
    entry["policyid"] = decimal(secret.policy_id);
  }
  entry["userid"] = decimal(secret.owner_id);
  if (auto direction = sharingDirection(secret, me)) {
    entry["sharingtype"] = *direction;
  }
  entry["autologon"] = secret.autologin;
  entry["autosubmit"] = secret.autosubmit;
  entry["secretmultipleurl"] = secret.urls;
  entry["accesssctrlconfigured"] = secret.access_controlled ? "true" : "false";  // sic
  entry["requeststatus"] = secret.request_status;
  entry["displayaccctrlicon"] = secret.access_controlled;
  if (secret.access_request_id != 0) {
    entry["accessrequestid"] = decimal(secret.access_request_id);
  }
  if (auto files = filesText(secret)) {
    entry["files"] = *files;
  }
  entry["creationtime"] = secret.creation_time;
  if (secret.folder_id != 0) {
    entry["chamberid"] = decimal(secret.folder_id);
  }
  return entry;
}

util::Json detailsObject(const Secret& secret, int64_t me, bool with_data) {
  util::Json details = util::Json::object();
  details["secretid"] = decimal(secret.id);
  details["secretname"] = secret.name;
  details["isshared"] = isShared(secret, me);
  details["classification"] = secret.classification;
  if (with_data && !secret.secret_data.empty()) {
    details["secretData"] = secret.secret_data;
  }
  details["secretmultipleurl"] = urlsText(secret);
  if (!secret.url.empty()) {
    details["secretUrl"] = secret.url;
  }
  details["creationtime"] = secret.creation_time;
  details["isfavourites"] = secret.favourite;
  details["sharinglevel"] = secret.sharing_level;
  details["requeststatus"] = secret.request_status;
  details["accesssctrlconfigured"] = secret.access_controlled;  // sic
  if (secret.access_request_id != 0) {
    details["accessrequestid"] = decimal(secret.access_request_id);
  }
  if (!secret.logo.empty()) {
    details["logo"] = secret.logo;
  }
  if (!secret.custom_column.empty() && with_data) {
    details["customcolumn"] = secret.custom_column;
  }
  if (!secret.notes.empty() && with_data) {
    details["notes"] = secret.notes;
  }
  if (!secret.tags.empty()) {
    details["tags"] = secret.tags;
  }
  if (auto files = filesText(secret)) {
    details["files"] = *files;
  }
  details["description"] = secret.description;
  return details;
}

util::Result<void> applySecretInput(const util::Json& input, Secret& secret) {
  struct TextField {
    const char* key;
    std::string Secret::*member;
  };
  static constexpr TextField kTextFields[] = {
      {"secretname", &Secret::name}, {"secretData", &Secret::secret_data},
      {"secreturl", &Secret::url},   {"description", &Secret::description},
      {"notes", &Secret::notes},     {"tags", &Secret::tags},
      {"logo", &Secret::logo},
  };
  struct FlagField {
    const char* key;
    bool Secret::*member;
  };
  static constexpr FlagField kFlagFields[] = {
      {"isfavourites", &Secret::favourite},
      {"autologon", &Secret::autologin},
      {"autosubmit", &Secret::autosubmit},
  };
  struct IdField {
    const char* key;
    int64_t Secret::*member;
  };
  static constexpr IdField kIdFields[] = {
      {"accounttype", &Secret::type_id},
      {"policyid", &Secret::policy_id},
      {"chamberid", &Secret::folder_id},
  };
  auto wrong = [](const char* key) {
    return util::Result<void>::failure(std::string("Invalid value for ") + key);
  };

  for (const auto& field : kTextFields) {
    if (auto it = input.find(field.key); it != input.end()) {
      if (!it->is_string()) {
        return wrong(field.key);
      }
      secret.*field.member = it->get<std::string>();
    }
  }
  for (const auto& field : kFlagFields) {
    if (auto it = input.find(field.key); it != input.end()) {
      if (!it->is_boolean()) {
        return wrong(field.key);
      }
      secret.*field.member = it->get<bool>();
    }
  }
  for (const auto& field : kIdFields) {
    if (auto it = input.find(field.key); it != input.end()) {
      auto id = identifier(*it);
      if (!id || *id < 0) {
        return wrong(field.key);
      }
      secret.*field.member = *id;
    }
  }
  if (auto it = input.find("classification"); it != input.end()) {
    if (!it->is_string() || (*it != "P" && *it != "E")) {
      return wrong("classification");
    }
    secret.classification = it->get<std::string>();
  }
  if (auto it = input.find("customcolumn"); it != input.end()) {
    if (it->is_string()) {
      secret.custom_column = it->get<std::string>();
    } else if (it->is_array() || it->is_object()) {
      secret.custom_column = util::dumpCompact(*it);
    } else {
      return wrong("customcolumn");
    }
  }
  if (auto it = input.find("secretmultipleurl"); it != input.end()) {
    auto urls = urlList(*it);
    if (!urls) {
      return wrong("secretmultipleurl");
    }
    secret.urls = std::move(*urls);
  }
  if (secret.urls.empty() && !secret.url.empty()) {
    secret.urls.push_back(secret.url);
  }
  if (secret.url.empty() && !secret.urls.empty()) {
    secret.url = secret.urls.front();
  }
  return {};
}

}  // namespace devserver
