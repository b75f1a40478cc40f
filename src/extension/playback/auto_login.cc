#include "extension/playback/auto_login.h"

#include <mutex>

#include "extension/playback/playback_names.h"

namespace extension {
namespace {

namespace n = names;

// The record's "type" when it is a dictionary with a string "type".
std::optional<std::string> typeOf(const util::Json& record) {
  if (!record.is_object()) {
    return std::nullopt;
  }
  const auto type = record.find(std::string(n::kKeyType));
  if (type == record.end() || !type->is_string()) {
    return std::nullopt;
  }
  return type->get<std::string>();
}

}  // namespace

void AutoLogin::setAutoLoginData(const platform::Tab& tab, std::optional<util::Json> record) {
  std::unique_lock lock(mutex_);
  if (record) {
    records_.insert_or_assign(tab.id(), std::move(*record));
  } else {
    records_.erase(tab.id());
  }
}

std::optional<util::Json> AutoLogin::autoLoginDataForTab(const platform::Tab& tab) const {
  std::shared_lock lock(mutex_);
  const auto found = records_.find(tab.id());
  if (found == records_.end()) {
    return std::nullopt;
  }
  const auto type = typeOf(found->second);
  if (!type) {
    return std::nullopt;
  }
  if (*type == n::kTypePlayback) {
    const auto reloading = found->second.find(std::string(n::kKeyReloading));
    if (reloading != found->second.end() && reloading->is_boolean() && !reloading->get<bool>()) {
      return found->second;
    }
  }
  if (*type == n::kTypeLogin) {
    return found->second;
  }
  log_.line(n::kLogReloading);
  return std::nullopt;
}

void AutoLogin::setReloading(const platform::Tab& tab, bool reloading) {
  std::unique_lock lock(mutex_);
  const auto found = records_.find(tab.id());
  if (found != records_.end() && typeOf(found->second) == n::kTypePlayback) {
    found->second[std::string(n::kKeyReloading)] = reloading;
  }
}

void AutoLogin::removeAutoLoginData(const platform::Tab& tab) {
  std::unique_lock lock(mutex_);
  if (records_.erase(tab.id()) > 0) {
    log_.line(n::kLogPlaybackDeleted);
  }
}

void AutoLogin::forgetAll() {
  std::unique_lock lock(mutex_);
  records_.clear();
}

}  // namespace extension
