#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace session {

// What the accounts server said about the user, each possibly absent.
struct StoredProfile {
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> picture_base64;

  bool operator==(const StoredProfile&) const = default;
};

// One signed-in user: the tokens and what came with them. The tokens are wiped from memory
// when a copy is forgotten.
struct StoredSignIn {
  ~StoredSignIn();

  std::string client_id;
  std::string access_token;
  // The access token is handed out until then (a little before it really expires).
  std::chrono::system_clock::time_point use_until;
  std::string refresh_token;
  std::optional<std::string> location;
  StoredProfile profile;

  bool operator==(const StoredSignIn&) const = default;
};

// The sign-in shared by every program of the app group: one JSON file in the app-group
// directory. The directory is kept at 0700 and the file at 0600; a save replaces the file
// atomically (temporary file, fsync, rename), so a reader sees the old or the new sign-in,
// never a mix. Holds no state of its own: every load reads the file, since another process
// may have changed it. The file holds tokens: nothing of it is ever logged.
class TokenStore {
 public:
  explicit TokenStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

  const std::filesystem::path& directory() const { return directory_; }
  std::filesystem::path filePath() const { return directory_ / kFileName; }
  // The file that FileLock locks around a refresh or a change of the sign-in.
  std::filesystem::path lockPath() const { return directory_ / kLockName; }

  // Nothing when no one is signed in, or when the file is unreadable or malformed.
  std::optional<StoredSignIn> load() const;
  // Nothing on success, else why it failed (the old file is then left as it was).
  std::optional<std::string> save(const StoredSignIn& sign_in) const;
  // Forgets the sign-in. Nothing on success (also when there was none), else why it failed.
  std::optional<std::string> remove() const;
  // Creates the directory (0700) when it is missing. Nothing on success, else why it failed.
  std::optional<std::string> ensureDirectory() const;

  static constexpr const char* kFileName = "signin.json";
  static constexpr const char* kLockName = "signin.lock";

 private:
  std::filesystem::path directory_;
};

}  // namespace session
