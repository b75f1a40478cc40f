/*
 * Answers folder, policy and add-form requests by running a ReferenceQuery and sending its result
 * to the requester under the matching message name.
 */
#include "extension/lists/store_reference_data.h"

#include "extension/core/page_message_names.h"
#include "store/reference_query.h"

namespace extension {

namespace n = names;

void StoreReferenceData::sendChildFolders(const Requester& requester, const std::string& folder_id,
                                          std::int64_t padding) {
  auto folders = query_.listChildFolders(folder_id);
  // A folder without children gives the message with no payload at all, not an empty list.
  if (!folders) {
    requester.send(n::kPopulateFoldersData);
    return;
  }
  requester.send(n::kPopulateFoldersData, util::Json{{n::kKeyFolders, std::move(*folders)},
                                                     {n::kKeyQueriedFor, folder_id},
                                                     {n::kKeyPadding, padding}});
}

void StoreReferenceData::sendFolderSearch(const Requester& requester, const std::string& text) {
  // Unlike the child listing, a search always sends a payload: with no match it still carries
  // padding 0 and the root folder id.
  util::Json payload = util::Json::object();
  if (auto folders = query_.searchFolders(text)) {
    payload[n::kKeyFolders] = std::move(*folders);
  }
  payload[n::kKeyPadding] = 0;
  payload[n::kKeyQueriedFor] = n::kRootFolderId;
  requester.send(n::kPopulateFoldersData, payload);
}

void StoreReferenceData::sendPasswordPolicies(const Requester& requester) {
  // With no policies nothing is sent at all.
  if (auto policies = query_.listPolicies()) {
    requester.send(n::kShowPasswordGenerator, util::Json{{n::kKeyPolicies, std::move(*policies)}});
  }
}

void StoreReferenceData::sendAddFormData(const Requester& requester) {
  requester.send(n::kAddFormData, query_.buildAddFormData());
}

}  // namespace extension
