#include "extension/core/page_loads.h"

#include "extension/core/page_message_names.h"
#include "extension/core/page_messaging.h"

namespace extension {

void PageLoads::contentScriptLoaded(const platform::Page& page, const platform::Tab& tab,
                                    const Payload& user_info) {
  session_.tabNavigated(tab);
  if (!session_.hasBothKeys()) {
    return;
  }
  util::Json keys = {{names::kKeyMasterKey, *session_.masterKey()},
                     {names::kKeyOrgKey, *session_.orgKey()}};
  if (const auto frameurl = readString(user_info, names::kKeyFrameUrl)) {
    keys[names::kKeyFrameUrl] = *frameurl;
  }
  sendToPage(keys, page, names::kSetKeys);
  playback_.resumeInTab(tab, page, user_info);
}

}  // namespace extension
