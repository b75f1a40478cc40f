#include "install/manifest_installer.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "install/browser_discovery.h"

namespace install {
namespace {

namespace fs = std::filesystem;

constexpr auto kFolderPermissions = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
constexpr auto kFilePermissions =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// Beside the manifest: the folders that writing it created, one absolute path a line.
fs::path createdFoldersFile(const fs::path& folder) {
  return folder / ("." + std::string(platform::NativeHostManifest::kHostName) + ".folders");
}

// Creates `folder` and its missing parents; the folders created, outermost first.
util::Result<std::vector<fs::path>> createFolders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (auto at = folder; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) {
      break;
    }
  }
  std::reverse(missing.begin(), missing.end());
  std::vector<fs::path> created;
  for (const auto& at : missing) {
    if (!fs::create_directory(at, error) && error) {
      return util::Result<std::vector<fs::path>>::failure("cannot create " + at.string() + ": " +
                                                          error.message());
    }
    fs::permissions(at, kFolderPermissions, error);
    created.push_back(at);
  }
  if (!fs::is_directory(folder, error)) {
    return util::Result<std::vector<fs::path>>::failure("cannot create " + folder.string() +
                                                        ": not a folder");
  }
  return created;
}

std::vector<fs::path> readCreatedFolders(const fs::path& folder) {
  std::ifstream in(createdFoldersFile(folder));
  std::vector<fs::path> folders;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) {
      folders.emplace_back(line);
    }
  }
  return folders;
}

util::Result<std::string> writeFile(const fs::path& file, const std::string& text) {
  auto temporary = file;
  temporary += ".tmp-" + std::to_string(::getpid());
  std::error_code error;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return util::Result<std::string>::failure("cannot write " + temporary.string());
    }
  }
  fs::permissions(temporary, kFilePermissions, error);
  fs::rename(temporary, file, error);
  if (error) {
    const auto message = "cannot replace " + file.string() + ": " + error.message();
    fs::remove(temporary, error);
    return util::Result<std::string>::failure(message);
  }
  return file.string();
}

util::Result<fs::path> noteCreatedFolders(const fs::path& folder,
                                          const std::vector<fs::path>& created) {
  auto folders = readCreatedFolders(folder);
  for (const auto& path : created) {
    if (path.string().find('\n') == std::string::npos &&
        std::find(folders.begin(), folders.end(), path) == folders.end()) {
      folders.push_back(path);
    }
  }
  if (folders.empty()) {
    return folder;
  }
  std::string text;
  for (const auto& path : folders) {
    text += path.string() + "\n";
  }
  const auto written = writeFile(createdFoldersFile(folder), text);
  if (!written) {
    return util::Result<fs::path>::failure(written.error());
  }
  return folder;
}

// `ancestor` is `path` or one of the folders above it.
bool isAtOrAbove(const fs::path& ancestor, const fs::path& path) {
  const auto relative = path.lexically_normal().lexically_relative(ancestor.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

// A folder that an install created, and that still holds another of our manifests (two
// browsers' folders under one created parent, such as /etc/opt), is handed over to that
// manifest's note, so the last removal takes it away. Our folders sit at most three levels
// below any folder an install creates.
void handOver(const fs::path& created, const fs::path& removed_from) {
  std::error_code error;
  fs::recursive_directory_iterator it(created, fs::directory_options::skip_permission_denied,
                                      error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it.depth() >= 2) {
      it.disable_recursion_pending();
    }
    const auto& folder = it->path();
    if (folder == removed_from || !it->is_directory(error) ||
        !fs::exists(manifestFileIn(folder), error)) {
      continue;
    }
    (void)noteCreatedFolders(folder, {created});
    return;
  }
}

std::string describeAction(const ManifestCommand& command) {
  return command.action == ManifestAction::install ? "install" : "uninstall";
}

// Carries out the command on one folder, adding its line to `outcome`.
void carryOutIn(const ManifestCommand& command, const BrowserRow* row, const fs::path& folder,
                const fs::path& host_path, ManifestCommandOutcome& outcome) {
  const auto label = row != nullptr ? std::string(row->name) + ": " : std::string();
  if (command.action == ManifestAction::uninstall) {
    const auto removed = removeManifest(folder);
    if (!removed) {
      outcome.lines.push_back(label + removed.error());
      outcome.failed = true;
    } else {
      outcome.lines.push_back(label + (removed.value() ? "removed " : "no manifest at ") +
                              manifestFileIn(folder).string());
    }
    return;
  }
  const platform::NativeHostManifest manifest(
      row != nullptr ? row->family : platform::ManifestBrowser::chromium, command.extension_id,
      host_path);
  const auto written = writeManifest(manifest, folder);
  if (!written) {
    outcome.lines.push_back(label + written.error());
    outcome.failed = true;
  } else {
    outcome.lines.push_back(label + "wrote " + written.value().string());
  }
}

// The browsers the user has: found on this machine in a way that can start our host, or by
// their profile folder.
std::vector<const BrowserRow*> browsersOfTheUser(const BrowserLookup& lookup) {
  const auto found = findBrowsers(lookup);
  std::vector<const BrowserRow*> rows;
  for (const auto& row : browserTable()) {
    const bool usable = std::any_of(found.begin(), found.end(), [&row](const FoundBrowser& b) {
      return b.row == &row &&
             (b.packaging == Packaging::package ||
              (b.packaging == Packaging::snap && row.snap_support == SnapSupport::portal));
    });
    const auto profile = userProfileFolder(row, lookup.user);
    std::error_code error;
    if (usable || (profile && fs::is_directory(*profile, error))) {
      rows.push_back(&row);
    }
  }
  return rows;
}

}  // namespace

util::Result<fs::path> writeManifest(const platform::NativeHostManifest& manifest,
                                     const fs::path& folder) {
  using Written = util::Result<fs::path>;
  if (const auto why = manifest.problem()) {
    return Written::failure(*why);
  }
  const auto created = createFolders(folder);
  if (!created) {
    return Written::failure(created.error());
  }
  if (const auto noted = noteCreatedFolders(folder, created.value()); !noted) {
    return Written::failure(noted.error());
  }
  const auto file = manifestFileIn(folder);
  const auto written = writeFile(file, manifest.document().dump(2) + "\n");
  if (!written) {
    return Written::failure(written.error());
  }
  return file;
}

util::Result<bool> removeManifest(const fs::path& folder) {
  const auto file = manifestFileIn(folder);
  std::error_code error;
  const bool removed = fs::remove(file, error);
  if (error) {
    return util::Result<bool>::failure("cannot remove " + file.string() + ": " + error.message());
  }
  auto created = readCreatedFolders(folder);
  fs::remove(createdFoldersFile(folder), error);
  // Deepest first, and only the manifest's folder or those above it.
  std::sort(created.begin(), created.end(), [](const fs::path& a, const fs::path& b) {
    return a.string().size() > b.string().size();
  });
  for (const auto& path : created) {
    if (!isAtOrAbove(path, folder) || !fs::is_directory(path, error)) {
      continue;
    }
    if (fs::is_empty(path, error)) {
      fs::remove(path, error);
    } else {
      handOver(path, folder);
    }
  }
  return removed;
}

ManifestCommandOutcome carryOutManifestCommand(const ManifestCommand& command,
                                               const BrowserLookup& lookup,
                                               const fs::path& host_path, bool running_as_root) {
  ManifestCommandOutcome outcome;
  const bool all = command.browser == ManifestCommand::kAll;
  const BrowserRow* named = all ? nullptr : browserRow(command.browser);
  if (!command.user_data_dir.empty()) {
    std::error_code error;
    auto profile = fs::absolute(command.user_data_dir, error);
    carryOutIn(command, named,
               manifestFolderIn(named->family, error ? command.user_data_dir : profile), host_path,
               outcome);
    return outcome;
  }
  if (command.system || running_as_root) {
    for (const auto& row : browserTable()) {
      if (all || &row == named) {
        carryOutIn(command, &row, systemManifestFolder(row, lookup.root), host_path, outcome);
      }
    }
    return outcome;
  }
  std::vector<const BrowserRow*> rows;
  if (!all) {
    rows.push_back(named);
  } else if (command.action == ManifestAction::install) {
    rows = browsersOfTheUser(lookup);
    if (rows.empty()) {
      outcome.lines.push_back(
          "no browser of the table was found for this user; name one: --install-manifest "
          "chromium");
      outcome.failed = true;
    }
  } else {
    for (const auto& row : browserTable()) {
      rows.push_back(&row);
    }
  }
  for (const auto* row : rows) {
    const auto folder = userManifestFolder(*row, lookup.user);
    if (!folder) {
      outcome.lines.push_back("HOME is not set: cannot " + describeAction(command) +
                              " for the user; pass --user-data-dir or --system");
      outcome.failed = true;
      return outcome;
    }
    carryOutIn(command, row, *folder, host_path, outcome);
  }
  return outcome;
}

}  // namespace install
