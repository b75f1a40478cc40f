#include "platform/native_host_manifest.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kInstallFlag = "--install-manifest";
constexpr std::string_view kExtensionIdFlag = "--extension-id";
constexpr std::string_view kUserDataDirFlag = "--user-data-dir";

// A Chromium extension id: 32 letters a to p (the hex digits of a key hash, shifted).
bool isChromiumExtensionId(std::string_view id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

// A Firefox extension id: an e-mail-like "name@domain" or a "{GUID}".
bool isFirefoxExtensionId(std::string_view id) {
  if (id.empty() || id.size() > 80) {
    return false;
  }
  const bool plain_characters = std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._+-@{}").find(c) != std::string_view::npos;
  });
  const bool guid = id.front() == '{' && id.back() == '}';
  const auto at = id.find('@');
  const bool email = at != std::string_view::npos && at + 1 < id.size();
  return plain_characters && (guid || email);
}

std::optional<ManifestBrowser> browserNamed(std::string_view name) {
  if (name == "chromium") {
    return ManifestBrowser::chromium;
  }
  if (name == "firefox") {
    return ManifestBrowser::firefox;
  }
  return std::nullopt;
}

}  // namespace

util::Result<std::optional<InstallCommand>> parseInstallCommand(
    std::span<const std::string_view> args) {
  using Parsed = util::Result<std::optional<InstallCommand>>;
  const bool wanted = std::any_of(args.begin(), args.end(), [](std::string_view arg) {
    return arg == kInstallFlag || arg.starts_with(std::string(kInstallFlag) + "=");
  });
  if (!wanted) {
    return std::optional<InstallCommand>();
  }
  std::optional<std::string_view> browser_name;
  InstallCommand command;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view flag = args[i];
    std::optional<std::string_view> value;
    if (const auto equals = flag.find('='); flag.starts_with("--") && equals != flag.npos) {
      value = flag.substr(equals + 1);
      flag = flag.substr(0, equals);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    }
    if (flag != kInstallFlag && flag != kExtensionIdFlag && flag != kUserDataDirFlag) {
      return Parsed::failure("unknown argument \"" + std::string(flag) + "\"");
    }
    if (!value || value->empty()) {
      return Parsed::failure(std::string(flag) + " needs a value");
    }
    if (flag == kInstallFlag) {
      browser_name = *value;
    } else if (flag == kExtensionIdFlag) {
      command.extension_id = std::string(*value);
    } else {
      command.user_data_dir = std::filesystem::path(std::string(*value));
    }
  }
  const auto browser = browserNamed(browser_name.value_or(""));
  if (!browser) {
    return Parsed::failure("--install-manifest takes \"chromium\" or \"firefox\"");
  }
  command.browser = *browser;
  return std::optional<InstallCommand>(std::move(command));
}

NativeHostManifest::NativeHostManifest(ManifestBrowser browser, std::string extension_id,
                                       std::filesystem::path host_path)
    : browser_(browser), extension_id_(std::move(extension_id)), host_path_(std::move(host_path)) {
  if (extension_id_.empty()) {
    extension_id_ =
        browser_ == ManifestBrowser::chromium ? kChromiumExtensionId : kFirefoxExtensionId;
  }
}

std::optional<std::string> NativeHostManifest::problem() const {
  if (browser_ == ManifestBrowser::chromium && !isChromiumExtensionId(extension_id_)) {
    return "\"" + extension_id_ + "\" is not a Chromium extension id (32 letters a to p)";
  }
  if (browser_ == ManifestBrowser::firefox && !isFirefoxExtensionId(extension_id_)) {
    return "\"" + extension_id_ + "\" is not a Firefox extension id (name@domain or {GUID})";
  }
  if (!host_path_.is_absolute()) {
    return "the host path \"" + host_path_.string() + "\" is not absolute";
  }
  return std::nullopt;
}

util::Json NativeHostManifest::document() const {
  util::Json manifest = {
      {"name", kHostName},
      {"description", "Keyrona native host"},
      {"path", host_path_.string()},
      {"type", "stdio"},
  };
  if (browser_ == ManifestBrowser::chromium) {
    // Chromium matches the origin exactly, trailing slash included.
    manifest["allowed_origins"] = util::Json::array({"chrome-extension://" + extension_id_ + "/"});
  } else {
    manifest["allowed_extensions"] = util::Json::array({extension_id_});
  }
  return manifest;
}

std::optional<std::filesystem::path> NativeHostManifest::directory(
    ManifestBrowser browser, const std::filesystem::path& user_data_dir,
    const UserDirectories& user) {
  if (browser == ManifestBrowser::chromium) {
    if (!user_data_dir.empty()) {
      return user_data_dir / "NativeMessagingHosts";
    }
    std::filesystem::path config;
    if (!user.xdg_config_home.empty()) {
      config = user.xdg_config_home;
    } else if (!user.home.empty()) {
      config = std::filesystem::path(user.home) / ".config";
    } else {
      return std::nullopt;
    }
    return config / "chromium" / "NativeMessagingHosts";
  }
  if (!user_data_dir.empty()) {
    return user_data_dir / "native-messaging-hosts";
  }
  if (user.home.empty()) {
    return std::nullopt;
  }
  return std::filesystem::path(user.home) / ".mozilla" / "native-messaging-hosts";
}

util::Result<std::filesystem::path> NativeHostManifest::writeTo(
    const std::filesystem::path& directory) const {
  using Written = util::Result<std::filesystem::path>;
  if (const auto why = problem()) {
    return Written::failure(*why);
  }
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    return Written::failure("cannot create " + directory.string() + ": " + error.message());
  }
  const auto file = directory / (std::string(kHostName) + ".json");
  auto temporary = file;
  temporary += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << document().dump(2) << '\n';
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return Written::failure("cannot write " + temporary.string());
    }
  }
  std::filesystem::rename(temporary, file, error);
  if (error) {
    const auto message = "cannot replace " + file.string() + ": " + error.message();
    std::filesystem::remove(temporary, error);
    return Written::failure(message);
  }
  return file;
}

util::Result<std::filesystem::path> installNativeHostManifest(
    const InstallCommand& command, const std::filesystem::path& host_path,
    const UserDirectories& user) {
  const NativeHostManifest manifest(command.browser, command.extension_id, host_path);
  const auto directory =
      NativeHostManifest::directory(command.browser, command.user_data_dir, user);
  if (!directory) {
    return util::Result<std::filesystem::path>::failure("HOME is not set; pass --user-data-dir");
  }
  return manifest.writeTo(*directory);
}

}  // namespace platform
