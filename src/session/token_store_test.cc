#include "session/token_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <new>
#include <string_view>

#include "support/temp_dir.h"

namespace session {
namespace {

using testing_support::TempDir;

StoredSignIn sampleSignIn() {
  StoredSignIn sign_in;
  sign_in.client_id = "1000.CLIENT";
  sign_in.access_token = "access-1";
  sign_in.use_until = std::chrono::system_clock::time_point(std::chrono::seconds(1'900'000'000));
  sign_in.refresh_token = "refresh-1";
  sign_in.location = "au";
  sign_in.profile = {"ann@example.test", "Ann", "iVBORw0KGgo="};
  return sign_in;
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Restores the process's umask when the test ends.
struct UmaskScope {
  explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
  ~UmaskScope() { ::umask(old); }
  mode_t old;
};

TEST(TokenStoreTest, savesAndLoadsTheSignInInADirectoryAndFileOnlyTheUserCanRead) {
  TempDir temp;
  UmaskScope permissive(0);  // mkdir and open must not rely on the umask
  TokenStore store(temp.path() / "config" / "com.nerova.keyrona.mac");
  EXPECT_EQ(store.load(), std::nullopt);

  ASSERT_EQ(store.save(sampleSignIn()), std::nullopt);
  EXPECT_EQ(store.load(), sampleSignIn());
  EXPECT_EQ(modeOf(store.directory()), 0700u);
  EXPECT_EQ(modeOf(store.filePath()), 0600u);

  // A second save replaces the file whole and leaves no temporary file behind.
  auto changed = sampleSignIn();
  changed.access_token = "access-2";
  changed.location.reset();
  changed.profile = {};
  ASSERT_EQ(store.save(changed), std::nullopt);
  EXPECT_EQ(store.load(), changed);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(store.directory())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"signin.json"});

  ASSERT_EQ(store.remove(), std::nullopt);
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_EQ(store.remove(), std::nullopt);
}

TEST(TokenStoreTest, anExistingOpenDirectoryIsNarrowedToTheUser) {
  TempDir temp;
  const auto directory = temp.path() / "group";
  std::filesystem::create_directory(directory);
  ::chmod(directory.c_str(), 0755);
  TokenStore store(directory);
  ASSERT_EQ(store.save(sampleSignIn()), std::nullopt);
  EXPECT_EQ(modeOf(directory), 0700u);
}

TEST(TokenStoreTest, aDamagedOrIncompleteFileMeansNoOneIsSignedIn) {
  TempDir temp;
  TokenStore store(temp.path());
  const std::string cases[] = {
      "",
      "{not json",
      R"({"version":1,"client_id":"c","access_token":"a","use_until":1})",
      R"({"version":1,"client_id":"c","access_token":"a","use_until":1,"refresh_token":""})",
      R"({"version":1,"client_id":"c","access_token":"a","use_until":"soon","refresh_token":"r"})",
      R"({"version":2,"client_id":"c","access_token":"a","use_until":1,"refresh_token":"r"})",
  };
  for (const auto& text : cases) {
    std::ofstream(store.filePath()) << text;
    EXPECT_EQ(store.load(), std::nullopt) << text;
  }
  std::ofstream(store.filePath())
      << R"({"version":1,"client_id":"c","access_token":"a","use_until":1,"refresh_token":"r"})";
  const auto minimal = store.load();
  ASSERT_TRUE(minimal.has_value());
  EXPECT_EQ(minimal->location, std::nullopt);
  EXPECT_EQ(minimal->profile, StoredProfile{});
}

// Short tokens live inside the object itself, so the memory a forgotten sign-in held can be
// read back: no token may be left in it.
TEST(StoredSignInTest, aForgottenSignInLeavesNoTokenInTheMemoryItHeld) {
  alignas(StoredSignIn) unsigned char memory[sizeof(StoredSignIn)];
  auto* sign_in = new (memory) StoredSignIn(sampleSignIn());
  ASSERT_EQ(static_cast<const void*>(sign_in->access_token.data()) >= memory &&
                static_cast<const void*>(sign_in->access_token.data()) < memory + sizeof memory,
            true)
      << "the token is not stored inside the object";
  const std::string_view held(reinterpret_cast<const char*>(memory), sizeof memory);
  ASSERT_NE(held.find("access-1"), std::string_view::npos);
  sign_in->~StoredSignIn();
  EXPECT_EQ(held.find("access-1"), std::string_view::npos);
  EXPECT_EQ(held.find("refresh-1"), std::string_view::npos);
}

}  // namespace
}  // namespace session
