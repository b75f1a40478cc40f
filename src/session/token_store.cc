#include "session/token_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/json.h"
#include "util/secure_wipe.h"

namespace session {
namespace {

constexpr int kFormatVersion = 1;

std::string errnoText(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

std::optional<std::string> readString(const util::Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

util::Json toJson(const StoredSignIn& sign_in) {
  util::Json json = util::Json::object();
  json["version"] = kFormatVersion;
  json["client_id"] = sign_in.client_id;
  json["access_token"] = sign_in.access_token;
  json["use_until"] =
      std::chrono::duration_cast<std::chrono::seconds>(sign_in.use_until.time_since_epoch())
          .count();
  json["refresh_token"] = sign_in.refresh_token;
  if (sign_in.location) {
    json["location"] = *sign_in.location;
  }
  util::Json profile = util::Json::object();
  if (sign_in.profile.email) {
    profile["email"] = *sign_in.profile.email;
  }
  if (sign_in.profile.name) {
    profile["name"] = *sign_in.profile.name;
  }
  if (sign_in.profile.picture_base64) {
    profile["picture"] = *sign_in.profile.picture_base64;
  }
  json["profile"] = std::move(profile);
  return json;
}

std::optional<StoredSignIn> fromJson(const util::Json& json) {
  if (!json.is_object() || json.value("version", 0) != kFormatVersion) {
    return std::nullopt;
  }
  StoredSignIn sign_in;
  auto client_id = readString(json, "client_id");
  auto access_token = readString(json, "access_token");
  auto refresh_token = readString(json, "refresh_token");
  const auto use_until = json.find("use_until");
  if (!client_id || !access_token || !refresh_token || refresh_token->empty() ||
      use_until == json.end() || !use_until->is_number_integer()) {
    return std::nullopt;
  }
  sign_in.client_id = std::move(*client_id);
  sign_in.access_token = std::move(*access_token);
  sign_in.refresh_token = std::move(*refresh_token);
  sign_in.use_until =
      std::chrono::system_clock::time_point(std::chrono::seconds(use_until->get<std::int64_t>()));
  sign_in.location = readString(json, "location");
  if (const auto profile = json.find("profile"); profile != json.end() && profile->is_object()) {
    sign_in.profile.email = readString(*profile, "email");
    sign_in.profile.name = readString(*profile, "name");
    sign_in.profile.picture_base64 = readString(*profile, "picture");
  }
  return sign_in;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void syncDirectory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::optional<std::string> TokenStore::ensureDirectory() const {
  std::error_code error;
  if (directory_.has_parent_path()) {
    std::filesystem::create_directories(directory_.parent_path(), error);
    if (error) {
      return "cannot create " + directory_.parent_path().string() + ": " + error.message();
    }
  }
  if (::mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST) {
    return errnoText("cannot create " + directory_.string());
  }
  struct stat info {};
  if (::stat(directory_.c_str(), &info) != 0) {
    return errnoText("cannot inspect " + directory_.string());
  }
  if (!S_ISDIR(info.st_mode)) {
    return directory_.string() + " is not a directory";
  }
  // mkdir's mode is narrowed by the umask, and the directory may predate us: make it ours alone.
  if ((info.st_mode & 07777) != 0700 && info.st_uid == ::geteuid() &&
      ::chmod(directory_.c_str(), 0700) != 0) {
    return errnoText("cannot restrict " + directory_.string());
  }
  return std::nullopt;
}

StoredSignIn::~StoredSignIn() {
  util::wipe(access_token);
  util::wipe(refresh_token);
}

std::optional<StoredSignIn> TokenStore::load() const {
  const int fd = ::open(filePath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  explicit_bzero(buffer, sizeof buffer);
  auto json = util::parseJson(text);
  util::wipe(text);
  if (!json) {
    return std::nullopt;
  }
  auto sign_in = fromJson(*json);
  util::wipeStrings(*json);
  return sign_in;
}

std::optional<std::string> TokenStore::save(const StoredSignIn& sign_in) const {
  if (auto error = ensureDirectory()) {
    return error;
  }
  std::string temp = (directory_ / (std::string(kFileName) + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());  // created 0600
  if (fd < 0) {
    return errnoText("cannot create a file in " + directory_.string());
  }
  auto json = toJson(sign_in);
  std::string text = util::dumpCompact(json);
  util::wipeStrings(json);
  std::optional<std::string> error;
  if (::fchmod(fd, 0600) != 0) {
    error = errnoText("cannot restrict the sign-in file");
  } else if (!writeAll(fd, text) || ::fsync(fd) != 0) {
    error = errnoText("cannot write the sign-in file");
  }
  if (::close(fd) != 0 && !error) {
    error = errnoText("cannot write the sign-in file");
  }
  if (!error && ::rename(temp.c_str(), filePath().c_str()) != 0) {
    error = errnoText("cannot replace the sign-in file");
  }
  util::wipe(text);
  if (error) {
    ::unlink(temp.c_str());
    return error;
  }
  syncDirectory(directory_);
  return std::nullopt;
}

std::optional<std::string> TokenStore::remove() const {
  if (::unlink(filePath().c_str()) != 0 && errno != ENOENT) {
    return errnoText("cannot remove the sign-in file");
  }
  syncDirectory(directory_);
  return std::nullopt;
}

}  // namespace session
