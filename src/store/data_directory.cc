#include "store/data_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace store {

std::optional<std::filesystem::path> dataDirectoryFromEnvironment(const EnvironmentLookup& lookup) {
  if (auto dir = lookup("KEYRONA_DATA_DIR"); dir && !dir->empty()) {
    return std::filesystem::path(*dir);
  }
  if (auto xdg = lookup("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    return std::filesystem::path(*xdg) / "keyrona-extension";
  }
  if (auto home = lookup("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".local" / "share" / "keyrona-extension";
  }
  return std::nullopt;
}

bool createPrivateDirectory(const std::filesystem::path& directory, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(directory, ec)) {
    return true;
  }
  if (directory.has_parent_path() && directory.parent_path() != directory &&
      !createPrivateDirectory(directory.parent_path(), error)) {
    return false;
  }
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + directory.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!std::filesystem::is_directory(directory, ec)) {
    error = directory.string() + " is not a directory";
    return false;
  }
  return true;
}

}  // namespace store
