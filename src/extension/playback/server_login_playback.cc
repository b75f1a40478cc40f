#include "extension/playback/server_login_playback.h"

#include <limits>

#include "extension/api/api_client.h"
#include "extension/api/api_endpoints.h"
#include "extension/api/reply_envelope.h"
#include "extension/core/page_message_names.h"
#include "extension/core/page_messaging.h"
#include "extension/core/site_host.h"
#include "extension/playback/playback_names.h"
#include "net/url.h"

namespace extension {
namespace {

namespace n = names;
using platform::Page;
using platform::Tab;

std::string key(std::string_view name) {
  return std::string(name);
}

// The value of `name` in `object` when it is a dictionary there.
std::optional<util::Json> objectAt(const util::Json& object, std::string_view name) {
  if (!object.is_object()) {
    return std::nullopt;
  }
  const auto found = object.find(key(name));
  if (found == object.end() || !found->is_object()) {
    return std::nullopt;
  }
  return *found;
}

std::optional<std::string> stringAt(const util::Json& object, std::string_view name) {
  if (!object.is_object()) {
    return std::nullopt;
  }
  const auto found = object.find(key(name));
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

std::optional<std::int64_t> integerAt(const util::Json& object, std::string_view name) {
  if (!object.is_object()) {
    return std::nullopt;
  }
  const auto found = object.find(key(name));
  if (found == object.end() || !found->is_number_integer()) {
    return std::nullopt;
  }
  return found->get<std::int64_t>();
}

// The fill payload: {"secretDetails", "submit", "frameurl"}; details are left out when there
// are none.
util::Json fillPayload(std::optional<util::Json> details, const std::string& submit,
                       const std::string& frameurl) {
  util::Json payload = util::Json::object();
  if (details) {
    payload[key(n::kKeySecretDetails)] = std::move(*details);
  }
  payload[key(n::kKeySubmit)] = submit;
  payload[key(n::kKeyFrameUrl)] = frameurl;
  return payload;
}

// The playback payload at its first step.
util::Json playbackPayload(const std::string& steps, std::optional<util::Json> details) {
  util::Json payload = {
      {key(n::kKeySteps), steps}, {key(n::kKeyStepNo), 0}, {key(n::kKeyCountdown), 0}};
  if (details) {
    payload[key(n::kKeySecretDetails)] = std::move(*details);
  }
  return payload;
}

// `url` without its query and fragment, which may carry a session's tokens: what the log may
// say about a page.
std::string urlForLog(std::string_view url) {
  return std::string(url.substr(0, url.find_first_of("?#")));
}

}  // namespace

void ServerLoginPlayback::startLogin(const util::Json& user_info, const Page& page) {
  const Payload info = user_info;
  if (readString(info, n::kKeySubmit) == n::kSubmitFalse) {
    fillInTab(user_info, page);
    return;
  }
  const auto frameurl = readString(info, n::kKeyFrameUrl);
  const auto site = frameurl ? hostWithoutWWW(*frameurl) : std::nullopt;
  if (!site) {
    // No site, no recording: an ordinary fill (which needs a frame URL of its own).
    fillInTab(user_info, page);
    return;
  }
  fetchRecordings(*site, [this, alive = std::weak_ptr<bool>(alive_), user_info,
                          page](std::optional<util::Json> recordings) {
    if (!alive.lock()) {
      return;
    }
    if (!recordings) {
      fillInTab(user_info, page);
      return;
    }
    page.getContainingTab([this, &user_info, &recordings, &page](const Tab& tab) {
      startPlayback(tab, user_info, *recordings, page);
    });
  });
}

void ServerLoginPlayback::fetchRecordings(const std::string& site, RecordingsCompletion done) {
  auto& api = services_.api;
  api.sendAPIRequest("GET", api.apiBaseURL() + api::recordingPath(site), std::nullopt,
                     [done = std::move(done)](std::optional<std::string> body) {
                       const auto envelope = parseEnvelope(body);
                       if (!envelope || !envelope->success || !envelope->details ||
                           !envelope->details->is_object() || envelope->details->empty()) {
                         done(std::nullopt);
                         return;
                       }
                       done(*envelope->details);
                     });
}

std::optional<std::string> ServerLoginPlayback::defaultRecordingSteps(
    const util::Json& recordings) {
  for (const auto& [id, recording] : recordings.items()) {
    const auto is_default =
        recording.is_object() ? recording.find(key(n::kKeyDefault)) : recording.end();
    if (recording.is_object() && is_default != recording.end() && is_default->is_boolean() &&
        is_default->get<bool>()) {
      if (auto steps = stringAt(recording, n::kKeySteps)) {
        return steps;
      }
    }
    services_.log.line(n::kLogUnwrapError);
  }
  return std::nullopt;
}

void ServerLoginPlayback::fillInTab(const util::Json& user_info, const Page& page) {
  const Payload info = user_info;
  const auto secret_id = readString(info, n::kKeyLoginSecretId);
  const auto action_name = readString(info, n::kKeyActionName);
  const auto frameurl = readString(info, n::kKeyFrameUrl);
  if (!secret_id || !action_name || !frameurl) {
    return;
  }
  const auto submit = readString(info, n::kKeySubmit).value_or(std::string(n::kSubmitTrue));
  services_.fetch_details(
      *secret_id, [alive = std::weak_ptr<bool>(alive_), page, action_name = *action_name, submit,
                   frameurl = *frameurl](std::optional<util::Json> details) {
        if (!alive.lock()) {
          return;
        }
        const util::Json payload = fillPayload(std::move(details), submit, frameurl);
        page.getContainingTab([&payload, &action_name](const Tab& tab) {
          tab.getPages([payload, action_name](const std::vector<Page>& pages) {
            for (const auto& each : pages) {
              sendToPage(payload, each, action_name);
            }
          });
        });
      });
}

void ServerLoginPlayback::startPlayback(const Tab& tab, const util::Json& user_info,
                                        const util::Json& recordings, const Page& page) {
  const auto secret_id = readString(Payload(user_info), n::kKeyLoginSecretId);
  if (!secret_id) {
    return;
  }
  const auto steps = defaultRecordingSteps(recordings);
  if (!steps) {
    return;
  }
  services_.fetch_details(*secret_id, [this, alive = std::weak_ptr<bool>(alive_), tab, page,
                                       steps = *steps](std::optional<util::Json> details) {
    if (!alive.lock()) {
      return;
    }
    const util::Json payload = playbackPayload(steps, std::move(details));
    services_.auto_login.setAutoLoginData(tab, util::Json{{key(n::kKeyType), n::kTypePlayback},
                                                          {key(n::kKeyRecording), payload},
                                                          {key(n::kKeyReloading), false}});
    sendToPage(payload, page, n::kPlayback);
  });
}

void ServerLoginPlayback::startNewTabLogin(const Payload& user_info, const Requester&) {
  const auto url = readString(user_info, n::kKeyFrameUrl);
  // Only a web address with a host opens: nothing a page sends becomes a script or file URL.
  const auto site = url ? hostWithoutWWW(*url) : std::nullopt;
  if (!site) {
    return;
  }
  fetchRecordings(*site, [this, alive = std::weak_ptr<bool>(alive_), info = *user_info,
                          url = *url](std::optional<util::Json> recordings) {
    if (!alive.lock()) {
      return;
    }
    const Payload request = info;
    if (!recordings) {
      util::Json record = {{key(n::kKeyType), n::kTypeLogin}};
      for (const auto name : {n::kKeyLoginSecretId, n::kKeyActionName, n::kKeySubmit}) {
        if (auto value = readAny(request, name)) {
          record[key(name)] = std::move(*value);
        }
      }
      // The fill sends the page the address it was meant for.
      record[key(n::kKeyFrameUrl)] = url;
      openInNewTab(url, std::move(record));
      return;
    }
    const auto secret_id = readString(request, n::kKeyLoginSecretId);
    if (!secret_id) {
      return;
    }
    const auto steps = defaultRecordingSteps(*recordings);
    if (!steps) {
      return;
    }
    services_.fetch_details(
        *secret_id, [this, alive, url, steps = *steps](std::optional<util::Json> details) {
          if (!alive.lock()) {
            return;
          }
          openInNewTab(
              url, util::Json{{key(n::kKeyRecording), playbackPayload(steps, std::move(details))},
                              {key(n::kKeyType), n::kTypePlayback},
                              {key(n::kKeyReloading), false},
                              {key(n::kKeySubmit), false}});
        });
  });
}

void ServerLoginPlayback::openInNewTab(const std::string& url, util::Json record) {
  services_.browser.activeWindow(
      [this, alive = std::weak_ptr<bool>(alive_), url,
       record = std::move(record)](std::optional<platform::Window> window) mutable {
        if (!alive.lock() || !window) {
          return;
        }
        window->openTab(url, true,
                        [this, alive, record = std::move(record)](std::optional<Tab> tab) mutable {
                          if (alive.lock() && tab) {
                            services_.auto_login.setAutoLoginData(*tab, std::move(record));
                          }
                        });
      });
}

void ServerLoginPlayback::resumeInTab(const Tab& tab, const Page& page, const Payload& user_info) {
  if (services_.show_pending_prompt) {
    services_.show_pending_prompt(tab);
  }
  services_.auto_login.setReloading(tab, false);
  const auto record = services_.auto_login.autoLoginDataForTab(tab);
  if (!record || stringAt(*record, n::kKeyType) != n::kTypePlayback) {
    return;
  }
  const auto recording = objectAt(*record, n::kKeyRecording);
  const auto details = recording ? objectAt(*recording, n::kKeySecretDetails) : std::nullopt;
  const auto secret_url = details ? stringAt(*details, n::kKeySecretUrl) : std::nullopt;
  const auto frameurl = readString(user_info, n::kKeyFrameUrl);
  if (!secret_url || !frameurl || !onSameSite(*frameurl, *secret_url)) {
    return;
  }
  services_.log.line("Resuming playback in " + urlForLog(*frameurl));
  sendToPage(*recording, page, n::kPlayback);
}

void ServerLoginPlayback::formPageInTab(const Tab& tab, const Page& page) {
  const auto record = services_.auto_login.autoLoginDataForTab(tab);
  if (!record || stringAt(*record, n::kKeyType) != n::kTypeLogin) {
    return;
  }
  // A login record is used once: a later page with a form gets nothing.
  services_.auto_login.removeAutoLoginData(tab);
  const auto secret_id = stringAt(*record, n::kKeyLoginSecretId);
  const auto action_name = stringAt(*record, n::kKeyActionName);
  if (!secret_id || !action_name) {
    return;
  }
  const auto submit = stringAt(*record, n::kKeySubmit).value_or(std::string(n::kSubmitTrue));
  const auto frameurl = stringAt(*record, n::kKeyFrameUrl).value_or("");
  services_.fetch_details(
      *secret_id, [alive = std::weak_ptr<bool>(alive_), page, action_name = *action_name, submit,
                   frameurl](std::optional<util::Json> details) {
        if (alive.lock()) {
          sendToPage(fillPayload(std::move(details), submit, frameurl), page, action_name);
        }
      });
}

void ServerLoginPlayback::advancePlayback(const util::Json& user_info, const Page& page) {
  const Payload info = user_info;
  const auto step_no = readInteger(info, n::kKeyStepNo);
  const auto total_steps = readInteger(info, n::kKeyTotalSteps);
  const auto frameurl = readString(info, n::kKeyFrameUrl);
  const auto secret_url = readString(info, n::kKeySecretUrl);
  if (!step_no || !total_steps || !frameurl || !readObject(info, n::kKeySecretDetails) ||
      !secret_url || !onSameSite(*frameurl, *secret_url)) {
    return;
  }
  page.getContainingTab([&](const Tab& tab) {
    if (*total_steps <= *step_no) {
      services_.auto_login.removeAutoLoginData(tab);
      return;
    }
    auto record = services_.auto_login.autoLoginDataForTab(tab);
    const auto recording = record ? objectAt(*record, n::kKeyRecording) : std::nullopt;
    const auto stored_step = recording ? integerAt(*recording, n::kKeyStepNo) : std::nullopt;
    // Only the step after the stored one moves on: a repeated or skipped report does nothing.
    if (!stored_step || *stored_step == std::numeric_limits<std::int64_t>::max() ||
        *stored_step + 1 != *step_no) {
      return;
    }
    services_.log.line("Playback step " + std::to_string(*step_no));
    (*record)[key(n::kKeyRecording)] = user_info;
    services_.auto_login.setAutoLoginData(tab, std::move(record));
    sendToPage(user_info, page, n::kPlayback);
  });
}

void ServerLoginPlayback::markReloading(const Tab& tab) {
  services_.auto_login.setReloading(tab, true);
}

void ServerLoginPlayback::endPlayback(const Tab& tab) {
  services_.auto_login.removeAutoLoginData(tab);
}

}  // namespace extension
