#pragma once

#include <filesystem>

#include "support/temp_dir.h"

namespace testing_support {

// A user's home, a folder of programs for PATH and a stand-in for the file system's root, made
// empty in a temporary folder, for tests of what is installed where.
class FakeMachineFolders {
 public:
  FakeMachineFolders() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(root());
  }

  // The temporary folder that holds the three, for anything else a test needs.
  const std::filesystem::path& top() const { return temp_.path(); }
  std::filesystem::path home() const { return top() / "home"; }
  std::filesystem::path bin() const { return top() / "bin"; }
  std::filesystem::path root() const { return top() / "root"; }

 private:
  TempDir temp_;
};

}  // namespace testing_support
