/*
 * Implements the save and update prompts on top of the session, the key-value store and the secret
 * and reference queries. For each submission, saveOrUpdateSecret chooses between nothing, the save
 * frame and a credential check against stored secrets. The frame callbacks then fill the frames
 * with the add form and give them the key to encrypt with. Pending prompts live only in memory,
 * keyed by tab identifier, until they are discarded, replaced by none or cleared.
 */
#include "extension/prompts/store_save_prompts.h"

#include "extension/core/page_message_names.h"
#include "extension/core/page_messaging.h"
#include "extension/core/site_host.h"
#include "extension/prompts/prompt_names.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/secret_query.h"
#include "store/setting_names.h"

namespace extension {
namespace {

namespace n = names;

// Copies a name into a std::string for use as a JSON key.
std::string key(std::string_view name) {
  return std::string(name);
}

}  // namespace

void StoreSavePrompts::saveOrUpdateSecret(const platform::Page& page, const util::Json& user_info) {
  if (!services_.session.isUnlocked() ||
      services_.db.getSetting(store::setting_names::kSavePrompt) != n::kSavePromptOn) {
    return;
  }
  const auto domain = readString(Payload(user_info), n::kKeyDomain);
  if (!domain || neverSaveOn(*domain)) {
    return;
  }
  util::Json saved = services_.secrets.secretsForDomain(*domain);
  // With no stored secret for the domain, the submitted payload itself goes to the save frame;
  // otherwise the page script gets the submission and the stored secrets together, under newData
  // and savedSecrets.
  if (!saved.is_array() || saved.empty()) {
    sendToPage(user_info, page, n::kSaveSecretFrame);
    return;
  }
  sendToPage(
      util::Json{{key(n::kKeyNewData), user_info}, {key(n::kKeySavedSecrets), std::move(saved)}},
      page, n::kCheckEnteredCredentials);
}

bool StoreSavePrompts::neverSaveOn(const std::string& domain) {
  const auto entries = services_.db.fetchRecords<store::NeverSaveUrls>();
  if (!entries) {
    // The list cannot be read: the user may have asked never to be asked here.
    return true;
  }
  const std::string site = siteOfHost(domain);
  for (const auto& entry : *entries) {
    // Entries without a URL are skipped rather than matched.
    if (!entry.url) {
      continue;
    }
    if (siteOfHost(*entry.url) == site || hostWithoutWWW(*entry.url) == site) {
      return true;
    }
  }
  return false;
}

void StoreSavePrompts::saveFrameLoaded(const platform::Page& page, const Payload& user_info) {
  if (!services_.session.isUnlocked()) {
    return;
  }
  util::Json form = services_.reference.buildAddFormData();
  if (user_info) {
    form[key(n::kKeyNewSecret)] = *user_info;
  }
  sendToPage(form, page, n::kPopulateSavePropmtData);
}

void StoreSavePrompts::updateFrameLoaded(const platform::Page& page, const Payload& user_info) {
  if (!services_.session.isUnlocked()) {
    return;
  }
  util::Json form = services_.reference.buildAddFormData();
  // Only these two keys are copied and the rest of user_info is dropped; a key holding null is
  // left out.
  for (const auto name : {n::kKeyNewSecret, n::kKeySecret}) {
    if (auto value = readAny(user_info, name)) {
      form[key(name)] = std::move(*value);
    }
  }
  sendToPage(form, page, n::kPopulateUpdateFrame);
}

void StoreSavePrompts::sendFrameKey(const platform::Page& page, Frame frame, bool is_shared) {
  const auto& frame_key = is_shared ? services_.session.orgKey() : services_.session.masterKey();
  if (!services_.session.isUnlocked() || !frame_key) {
    return;
  }
  sendToPage(
      util::Json{{key(n::kKeyFrameKey), *frame_key}}, page,
      frame == Frame::save ? n::kGetSecretDetailsFromSSFrame : n::kGetSecretDetailsFromUSFrame);
}

void StoreSavePrompts::storePendingPrompt(const platform::Tab& tab, const Payload& user_info) {
  if (user_info) {
    pending_.insert_or_assign(tab.id(), *user_info);
  } else {
    pending_.erase(tab.id());
  }
}

void StoreSavePrompts::discardPendingPrompt(const platform::Tab& tab) {
  pending_.erase(tab.id());
}

void StoreSavePrompts::showPendingPrompt(const platform::Tab& tab) {
  const auto found = pending_.find(tab.id());
  if (found == pending_.end()) {
    return;
  }
  // The prompt is copied into the callback, so erasing it before the page answers does not change
  // what is sent.
  tab.getActivePage([prompt = found->second](std::optional<platform::Page> page) {
    if (page) {
      sendToPage(prompt, *page, n::kLoadSaveUpdateFrame);
    }
  });
}

}  // namespace extension
