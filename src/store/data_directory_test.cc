#include "store/data_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "support/temp_dir.h"

namespace store {
namespace {

TEST(DataDirectoryTest, followsTheOverrideThenTheXdgRules) {
  using Env = std::map<std::string, std::string>;
  const struct {
    Env env;
    std::optional<std::filesystem::path> expected;
  } cases[] = {
      {{{"KEYRONA_DATA_DIR", "/d"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/d"},
      {{{"KEYRONA_DATA_DIR", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/keyrona-extension"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/share/keyrona-extension"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share/keyrona-extension"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      const auto it = c.env.find(std::string(name));
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(dataDirectoryFromEnvironment(lookup), c.expected) << c.expected.value_or("<none>");
  }
}

TEST(DataDirectoryTest, createsMissingDirectoriesPrivate) {
  testing_support::TempDir dir;
  const auto target = dir.path() / "share" / "keyrona-extension";
  std::string error;

  ASSERT_TRUE(createPrivateDirectory(target, error)) << error;
  ASSERT_TRUE(createPrivateDirectory(target, error)) << error;

  for (const auto& made : {dir.path() / "share", target}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U) << made;
  }

  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(createPrivateDirectory(dir.path() / "file", error));
  EXPECT_FALSE(createPrivateDirectory(dir.path() / "file" / "below", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace store
