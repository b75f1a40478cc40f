#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/json.h"

namespace devserver {

// Sharing levels of a user on a secret or folder. The server decides what each allows:
// view reads, modify also edits, manage also deletes and changes the shares.
enum SharingLevel : int { kViewLevel = 1, kModifyLevel = 2, kManageLevel = 3 };

// States of an access request, as "requeststatus" numbers. A secret shows the state of its
// open request, or kNoRequest.
enum RequestStatus : int {
  kNoRequest = 0,
  kRequestPending = 1,
  kRequestApproved = 2,
  kCheckedOut = 3,
  kCheckedIn = 4,
  kRequestCancelled = 5,
  kRequestRejected = 6,
};

struct SecretFile {
  std::string id;
  std::string name;
  std::string content_base64;
};

// A user or user group that a secret is shared with, and at which level.
struct Share {
  int64_t id = 0;
  int level = kViewLevel;
};

// One secret as the server keeps it. Stored behind shared_ptr<const Secret>: a change replaces
// the whole record, so a reply being streamed keeps the version it started with.
struct Secret {
  int64_t id = 0;
  std::string name;
  int64_t type_id = 0;
  std::string secret_data;
  std::string classification = "P";
  std::string notes;
  std::string description;
  std::string logo;
  bool favourite = false;
  std::string custom_column;  // JSON text, sent as it stands
  std::string url;
  std::vector<std::string> urls;
  std::string tags;
  int sharing_level = kManageLevel;  // the signed-in user's level
  int64_t policy_id = 0;
  int64_t owner_id = 0;
  bool autologin = true;
  bool autosubmit = true;
  bool access_controlled = false;
  int request_status = kNoRequest;
  int64_t access_request_id = 0;  // 0 = none
  std::vector<SecretFile> files;
  int64_t creation_time = 0;  // milliseconds since the epoch
  int64_t folder_id = 0;      // 0 = in no folder
  std::vector<Share> user_shares;
  std::vector<Share> group_shares;
};

struct Folder {
  int64_t id = 0;
  std::string name;
  int64_t parent_id = 0;  // 0 = top level
  std::string description;
  bool shared = false;
  bool not_sharable = false;
  int sharing_level = kManageLevel;
  int64_t owner_id = 0;
  std::string sharing_type;
};

struct SecretType {
  std::string id;
  std::string name;
  bool enabled = true;
  util::Json fields = util::Json::array();
};

struct PasswordPolicy {
  int64_t id = 0;
  std::string name;
  bool is_default = false;
  int min_length = 8;
  int max_length = 64;
  int special_chars = 0;
  bool begin_with_letter = false;
  bool mixed_case = false;
  bool numerals = false;
  bool special = false;
  std::string not_required_chars;
};

struct NeverSaveUrl {
  int64_t id = 0;
  std::string url;
};

struct Recording {
  std::string id;
  bool is_default = false;
  std::string steps;  // the page script's own format, passed through
};

struct AccessRequest {
  int64_t id = 0;
  int64_t secret_id = 0;
  int status = kRequestPending;
  util::Json data = util::Json::object();  // what the page sent with the request
  int64_t requested_at = 0;
};

struct OrgMember {
  int64_t id = 0;
  std::string name;
  std::string email;  // empty for groups
};

// The signed-in user as the accounts server describes them.
struct UserProfile {
  int64_t id = 0;
  std::string email;
  std::string name;
  std::string picture_base64;  // PNG bytes
  std::string location;        // data centre: "us", "eu", ...
};

// Everything one vault holds; the seed file and the synthetic generator produce it.
struct VaultData {
  UserProfile user;
  std::string auth_pass;                          // the one passphrase value accepted
  util::Json account = util::Json::object();      // GET_LOGIN details
  util::Json org_keys = util::Json::object();     // orgkey details
  util::Json user_config = util::Json::object();  // USERCONFIG, strings only
  std::string policy_usage;
  std::vector<SecretType> secret_types;
  std::vector<Folder> folders;
  std::vector<PasswordPolicy> policies;
  std::vector<NeverSaveUrl> never_save_urls;
  std::map<std::string, std::vector<Recording>> recordings;  // by host, without "www."
  std::vector<OrgMember> users;
  std::vector<OrgMember> groups;
  std::map<int64_t, std::shared_ptr<const Secret>> secrets;
  std::map<int64_t, AccessRequest> access_requests;
  std::vector<util::Json> audit_trail;
};

}  // namespace devserver
