#pragma once

#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "platform/browser.h"
#include "platform/log.h"
#include "util/json.h"

namespace extension {

// What is still to be done in each browser tab for an automatic login: at most one record per
// tab, so that the next page that loads in the tab can take the work up. A record is a
// dictionary whose "type" says its kind:
//   "playback"  a recorded login being played back: {"type", "recording", "reloading" (Bool)}
//   "login"     one fill of a chosen secret waiting for the tab's next page with a form
// Records hold a secret's details and are never logged.
//
// Safe for use from any thread: reads share the table, and every change (a new record, the
// reloading mark, a removal) holds it exclusively, so no change overlaps a read or another
// change, and a record stored before a later read on the same thread is seen by that read.
class AutoLogin {
 public:
  explicit AutoLogin(platform::Log& log) : log_(log) {}

  // Stores `record` for `tab`, replacing an earlier one; nothing removes the tab's record.
  void setAutoLoginData(const platform::Tab& tab, std::optional<util::Json> record);

  // The tab's record when it is ready to act on: a "login" record always; a "playback" record
  // only while "reloading" is the Boolean false (a page of the playback has loaded since it was
  // marked). A "playback" record that is not ready, and a record of another type, log
  // "Reloading !!!!!" and give nothing, as does a tab without a record (without the log line).
  std::optional<util::Json> autoLoginDataForTab(const platform::Tab& tab) const;

  // Sets "reloading" on the tab's "playback" record; any other record, or none, stays as it is.
  void setReloading(const platform::Tab& tab, bool reloading);

  // Removes the tab's record; logs "playback deleted" when there was one.
  void removeAutoLoginData(const platform::Tab& tab);

  // Removes every tab's record: the user signed out.
  void forgetAll();

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, util::Json> records_;  // by tab identifier
  platform::Log& log_;
};

}  // namespace extension
