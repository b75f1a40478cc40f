#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "extension/playback/auto_login.h"
#include "extension/playback/login_playback.h"
#include "platform/browser.h"
#include "platform/log.h"
#include "util/json.h"

namespace extension {

class ApiClient;

// Automatic logins (docs/playback.md): a fill of a chosen secret's details, or, for a site with
// a login recording on the server (GET_RECORDING), a playback of the recording's steps that
// goes on after each page load in the tab, one step at a time, until the last step is done. The
// tab's state lives in AutoLogin. A playback never moves to another site: it resumes and
// advances only in frames whose host is the secret URL's (ignoring letter case and one leading
// "www.").
//
// Failures end a flow silently: missing or mistyped keys, a tab or window the browser does not
// name, a recordings answer without a default recording (logged per entry). A site without
// recordings, or a recordings request that fails, is filled instead. Main-thread only; replies
// and browser answers arrive on the main loop.
class ServerLoginPlayback final : public LoginPlayback {
 public:
  using DetailsCompletion = std::function<void(std::optional<util::Json> details)>;

  struct Services {
    ApiClient& api;
    AutoLogin& auto_login;
    platform::Browser& browser;
    // A secret's details, as pages get them; `done` may never run (no such secret, a failed
    // server request).
    std::function<void(const std::string& secret_id, DetailsCompletion done)> fetch_details;
    // Shows the save or update prompt kept for the tab, if there is one, on its active page.
    std::function<void(const platform::Tab& tab)> show_pending_prompt;
    platform::Log& log;
  };

  explicit ServerLoginPlayback(Services services) : services_(std::move(services)) {}

  void startLogin(const util::Json& user_info, const platform::Page& page) override;
  void startNewTabLogin(const Payload& user_info, const Requester& requester) override;
  void resumeInTab(const platform::Tab& tab, const platform::Page& page,
                   const Payload& user_info) override;
  void formPageInTab(const platform::Tab& tab, const platform::Page& page) override;
  void advancePlayback(const util::Json& user_info, const platform::Page& page) override;
  void markReloading(const platform::Tab& tab) override;
  void endPlayback(const platform::Tab& tab) override;

 private:
  using RecordingsCompletion = std::function<void(std::optional<util::Json> recordings)>;

  // The recordings of the site `site` (a host); nothing when it has none or the request failed.
  void fetchRecordings(const std::string& site, RecordingsCompletion done);
  // The "steps" of the first recording whose "default" is true; each entry passed over is
  // logged.
  std::optional<std::string> defaultRecordingSteps(const util::Json& recordings);
  // Sends the fill payload of `user_info`'s secret to every page of the tab that holds `page`.
  void fillInTab(const util::Json& user_info, const platform::Page& page);
  void startPlayback(const platform::Tab& tab, const util::Json& user_info,
                     const util::Json& recordings, const platform::Page& page);
  void openInNewTab(const std::string& url, util::Json record);

  Services services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace extension
