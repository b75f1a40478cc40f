/*
 * Helpers for store tests. TempDir makes a uniquely named directory with mkdtemp and removes it
 * with all its contents when destroyed. RecordingLog keeps every line logged, so a test can look
 * for one by prefix.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace store::testing {

// A fresh directory under the system's temp directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "keyrona-store-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself; on failure the test is marked failed and
    // construction goes on.
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a temp directory";
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class RecordingLog final : public platform::Log {
 public:
  void line(std::string_view text) override { lines.emplace_back(text); }

  bool contains(std::string_view prefix) const {
    for (const auto& l : lines) {
      if (l.starts_with(prefix)) {
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> lines;
};

}  // namespace store::testing
