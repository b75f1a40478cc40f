/*
 * Answers list requests from pages and the popup by searching the local store, then adding list
 * metadata in addListData before sending. When a search fails, a page's vault list is only logged,
 * while the popup and the folder view are still answered with their offset. Folder loading asks
 * the server through request_folder_secrets, writes the result with store_folder_secrets and then
 * answers from the store.
 */
#include "extension/lists/store_secret_listing.h"

#include <algorithm>

#include "extension/core/page_message_names.h"
#include "store/kv_db.h"
#include "store/reference_query.h"
#include "store/secret_query.h"
#include "store/setting_names.h"

namespace extension {

namespace n = names;

namespace {

constexpr std::string_view kNoSecrets = "No Secrets";

// A page number the lists can use: a negative one counts as the first page.
std::optional<std::int64_t> pageNumber(std::optional<std::int64_t> offset) {
  if (offset) {
    // -3 becomes 0 and 5 stays 5; no offset stays none, which lets callers choose their own
    // default.
    return std::max<std::int64_t>(*offset, 0);
  }
  return std::nullopt;
}

}  // namespace

void StoreSecretListing::sendFirstPage(const Requester& requester) {
  if (requester.isPopup()) {
    populateSecretsForPopup(requester, 0);
  } else {
    populateSecretsForPage(requester, std::nullopt, std::nullopt, 0);
  }
}

void StoreSecretListing::sendSecretsPage(const Requester& requester, const PageQuery& query) {
  if (!requester.isPopup()) {
    populateSecretsForPage(requester, query.search, query.filter, pageNumber(query.offset));
    return;
  }
  // The popup's list always has a page, and is answered even when it is empty.
  const std::int64_t page = pageNumber(query.offset).value_or(0);
  auto reply = services_.secrets.searchSecrets(query.search, query.filter, std::nullopt, page);
  if (!reply) {
    // A failed search is still answered, with a payload holding only the page number under the
    // offset key.
    requester.send(n::kPopulateSecrets, util::Json{{n::kKeyOffSet, page}});
    return;
  }
  addListData(*reply, ReplyKind::popup, page);
  requester.send(n::kPopulateSecrets, *reply);
}

void StoreSecretListing::populateSecretsForPage(const Requester& page,
                                                const std::optional<std::string>& search,
                                                const std::optional<std::string>& filter,
                                                std::optional<std::int64_t> page_number) {
  auto reply = services_.secrets.searchSecrets(search, filter, std::nullopt, page_number);
  // For pages a failed search is only logged; the page gets no message.
  if (!reply) {
    services_.log.line(kNoSecrets);
    return;
  }
  addListData(*reply, ReplyKind::page, page_number);
  page.send(n::kPopulateSecrets, *reply);
}

void StoreSecretListing::populateSecretsForPopup(const Requester& popup, std::int64_t page_number) {
  const std::int64_t page = std::max<std::int64_t>(page_number, 0);
  auto reply = services_.secrets.searchSecrets(std::nullopt, std::nullopt, std::nullopt, page);
  if (!reply) {
    services_.log.line(kNoSecrets);
    return;
  }
  addListData(*reply, ReplyKind::popup, page);
  popup.send(n::kPopulateSecrets, *reply);
}

void StoreSecretListing::sendCurrentFolderSecrets(const Requester& requester,
                                                  const PageQuery& query) {
  // The folder's list is not paged; the offset is only echoed. The popup's defaults to 0.
  std::optional<std::int64_t> offset = pageNumber(query.offset);
  // A page without an offset sends none and a popup without one sends 0; a page's offset of -2 is
  // echoed as 0.
  if (requester.isPopup() && !offset) {
    offset = 0;
  }
  auto reply = services_.secrets.searchFolderSecrets(query.search, query.filter, std::nullopt);
  if (!reply) {
    // A page with no offset gets an empty object here, not a message without payload.
    util::Json only_offset = util::Json::object();
    if (offset) {
      only_offset[n::kKeyOffSet] = *offset;
    }
    requester.send(n::kPopulateFolderSecrets, only_offset);
    return;
  }
  addListData(*reply, ReplyKind::folder, offset);
  requester.send(n::kPopulateFolderSecrets, *reply);
}

void StoreSecretListing::fetchFolderSecrets(const Requester& requester,
                                            const std::string& folder_id) {
  // With no request function set, the requester gets no answer and only a log line is written.
  if (!services_.request_folder_secrets) {
    services_.log.line("getFolderSecrets: no server to ask");
    return;
  }
  // The listing lives as long as the extension's object graph, which outlives every request.
  services_.request_folder_secrets(folder_id, [this, requester](std::optional<util::Json> details) {
    if (!details) {
      return;  // a failed request is not answered
    }
    requester.send(n::kLoadFolderSecrets, buildFolderSecretsReply(*details));
  });
}

std::optional<util::Json> StoreSecretListing::buildFolderSecretsReply(const util::Json& details) {
  static const util::Json kNoSecretsList = util::Json::array();
  // Details that are not an object, or whose "data" is missing or not an array, are treated as an
  // empty list and still stored.
  const auto data = details.is_object() ? details.find("data") : details.end();
  // The static empty array makes both branches of the conditional lvalues, so list binds to the
  // data without copying it.
  const util::Json& list = data != details.end() && data->is_array() ? *data : kNoSecretsList;
  if (!services_.store_folder_secrets || !services_.store_folder_secrets(list)) {
    // The folder shown before must not pass for this one.
    services_.log.line("Could not store the folder's secrets");
    return std::nullopt;
  }
  // The answer is read back from the store with the all filter, so the sent list is what was just
  // written.
  auto reply =
      services_.secrets.searchFolderSecrets(std::nullopt, std::string(n::kFilterAll), std::nullopt);
  if (!reply) {
    return std::nullopt;
  }
  addListData(*reply, ReplyKind::folder, 0);
  return reply;
}

void StoreSecretListing::sendSecretsForFrame(const Requester& requester, const FrameQuery& query) {
  util::Json payload = {{n::kKeyIsLoggedIn, true}};
  // The domain-matching filter narrows the search to query.domain; with no match, the secret names
  // are left out of the payload.
  const auto found = services_.secrets.searchSecrets(
      query.search, std::string(n::kFilterDomainMatching), query.domain, std::nullopt);
  if (found) {
    payload[n::kKeySecretNames] = found->at("secrets");
  }
  if (query.frameurl) {
    payload[n::kKeyFrameUrl] = *query.frameurl;
  }
  if (auto prompt = services_.db.getSetting(store::setting_names::kInsecurePagePrompt)) {
    payload[n::kKeyPreventInsecurePrompt] = std::move(*prompt);
  }
  requester.send(n::kShowSecretsListForFrame, payload);
}

void StoreSecretListing::addListData(util::Json& reply, ReplyKind kind,
                                     std::optional<std::int64_t> offset) {
  // Without an offset no offset key is added, as for a page's list request that gave none.
  if (offset) {
    reply[n::kKeyOffSet] = *offset;
  }
  // The page size the list was cut by: the page scripts page with it.
  const auto add_limit = [&] { reply[n::kKeyLimit] = services_.secrets.pageSize(); };
  const auto add_secret_types = [&] {
    if (auto types = services_.reference.listSecretTypes()) {
      reply[n::kKeySecretTypes] = std::move(*types);
    }
  };
  const auto add_setting = [&](std::string_view key) {
    if (auto value = services_.db.getSetting(key)) {
      reply[key] = std::move(*value);
    }
  };
  // Pages get secret types, the page size and both permission settings; the popup gets no page
  // size; the folder view gets no add-secrets setting.
  switch (kind) {
    case ReplyKind::page:
      add_secret_types();
      add_limit();
      add_setting(n::kKeyAllowAddSecrets);
      add_setting(n::kKeyAllowSharingSecrets);
      break;
    case ReplyKind::popup:
      add_secret_types();
      add_setting(n::kKeyAllowAddSecrets);
      add_setting(n::kKeyAllowSharingSecrets);
      break;
    case ReplyKind::folder:
      add_limit();
      add_secret_types();
      add_setting(n::kKeyAllowSharingSecrets);
      break;
  }
}

}  // namespace extension
