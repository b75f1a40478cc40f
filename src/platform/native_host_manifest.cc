#include "platform/native_host_manifest.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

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

}  // namespace

NativeHostManifest::NativeHostManifest(ManifestBrowser browser, std::string extension_id,
                                       std::filesystem::path host_path)
    : browser_(browser), extension_id_(std::move(extension_id)), host_path_(std::move(host_path)) {
  if (extension_id_.empty()) {
    extension_id_ = ownExtensionId(browser_);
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
  // Chromium matches the origin exactly, trailing slash included.
  manifest[std::string(allowedKey(browser_))] =
      util::Json::array({allowedEntry(browser_, extension_id_)});
  return manifest;
}

std::string_view NativeHostManifest::allowedKey(ManifestBrowser browser) {
  return browser == ManifestBrowser::chromium ? "allowed_origins" : "allowed_extensions";
}

std::string NativeHostManifest::allowedEntry(ManifestBrowser browser,
                                             std::string_view extension_id) {
  if (browser == ManifestBrowser::chromium) {
    return "chrome-extension://" + std::string(extension_id) + "/";
  }
  return std::string(extension_id);
}

std::string_view NativeHostManifest::ownExtensionId(ManifestBrowser browser) {
  return browser == ManifestBrowser::chromium ? kChromiumExtensionId : kFirefoxExtensionId;
}

}  // namespace platform
