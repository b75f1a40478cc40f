/*
 * Creates a uniquely named directory under the system temporary path, and deletes it with
 * everything in it on destruction.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <string>

#include "util/check.h"

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "keyrona-test-XXXXXX").string();
  KEYRONA_CHECK(::mkdtemp(pattern.data()) != nullptr);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testing_support
