#include "install/manifest_command.h"

#include <algorithm>
#include <utility>

#include "install/browser_table.h"

namespace install {
namespace {

constexpr std::string_view kInstallFlag = "--install-manifest";
constexpr std::string_view kUninstallFlag = "--uninstall-manifest";
constexpr std::string_view kSystemFlag = "--system";
constexpr std::string_view kExtensionIdFlag = "--extension-id";
constexpr std::string_view kUserDataDirFlag = "--user-data-dir";

bool namesAction(std::string_view arg) {
  for (const auto flag : {kInstallFlag, kUninstallFlag}) {
    if (arg == flag || (arg.starts_with(flag) && arg.substr(flag.size()).starts_with("="))) {
      return true;
    }
  }
  return false;
}

std::string browserNames() {
  std::string names;
  for (const auto& row : browserTable()) {
    names.append(row.id).append(", ");
  }
  return names + "or all";
}

}  // namespace

std::string_view manifestCommandUsage() {
  return "usage: keyrona-extension --install-manifest BROWSER|all [--system] [--extension-id ID] "
         "[--user-data-dir DIR]\n"
         "       keyrona-extension --uninstall-manifest BROWSER|all [--system] "
         "[--user-data-dir DIR]\n"
         "BROWSER: chromium, chrome, brave, vivaldi, edge or firefox";
}

util::Result<std::optional<ManifestCommand>> parseManifestCommand(
    std::span<const std::string_view> args) {
  using Parsed = util::Result<std::optional<ManifestCommand>>;
  if (std::none_of(args.begin(), args.end(), namesAction)) {
    return std::optional<ManifestCommand>();
  }
  std::optional<std::string_view> action_flag;
  ManifestCommand command;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view flag = args[i];
    if (flag == kSystemFlag) {
      command.system = true;
      continue;
    }
    std::optional<std::string_view> value;
    if (const auto equals = flag.find('='); flag.starts_with("--") && equals != flag.npos) {
      value = flag.substr(equals + 1);
      flag = flag.substr(0, equals);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    }
    const bool is_action = flag == kInstallFlag || flag == kUninstallFlag;
    if (!is_action && flag != kExtensionIdFlag && flag != kUserDataDirFlag) {
      return Parsed::failure("unknown argument \"" + std::string(flag) + "\"");
    }
    if (!value || value->empty()) {
      return Parsed::failure(std::string(flag) + " needs a value");
    }
    if (is_action) {
      if (action_flag) {
        return Parsed::failure("give one of " + std::string(kInstallFlag) + " and " +
                               std::string(kUninstallFlag) + ", once");
      }
      action_flag = flag;
      command.action = flag == kInstallFlag ? ManifestAction::install : ManifestAction::uninstall;
      command.browser = std::string(*value);
    } else if (flag == kExtensionIdFlag) {
      command.extension_id = std::string(*value);
    } else {
      command.user_data_dir = std::filesystem::path(std::string(*value));
    }
  }
  if (command.browser != ManifestCommand::kAll && browserRow(command.browser) == nullptr) {
    return Parsed::failure(std::string(*action_flag) + " takes " + browserNames());
  }
  if (!command.user_data_dir.empty() && command.system) {
    return Parsed::failure("--user-data-dir names one profile folder: it cannot go with --system");
  }
  if (!command.user_data_dir.empty() && command.browser == ManifestCommand::kAll) {
    return Parsed::failure("--user-data-dir names one profile folder: name its browser, not all");
  }
  if (!command.extension_id.empty() && command.browser == ManifestCommand::kAll) {
    return Parsed::failure("--extension-id is an id of one browser family: name its browser");
  }
  if (!command.extension_id.empty() && command.action == ManifestAction::uninstall) {
    return Parsed::failure("--extension-id goes with --install-manifest only");
  }
  return std::optional<ManifestCommand>(std::move(command));
}

}  // namespace install
