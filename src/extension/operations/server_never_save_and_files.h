#pragma once

#include <memory>
#include <string>

#include "extension/operations/never_save_and_files.h"
#include "platform/log.h"

namespace store {
class KvDB;
}  // namespace store

namespace extension {

class ApiClient;

// The never-save list, kept on the server and mirrored in the store's NeverSaveUrls, and the
// files attached to secrets (docs/secret-operations.md). An addition is stored only when the
// server accepted it with a decimal identifier, and is never answered; a removal answers
// "removeNeverSaveUrl" once both the server and the store have let the site go, else "error"
// {"info": "Error deleting never save url"}; a file answers "saveFile", with an empty
// "fileData" when it could not be fetched. Replies arrive on the main thread; main-thread only.
class ServerNeverSaveAndFiles final : public NeverSaveAndFiles {
 public:
  struct Services {
    ApiClient& api;
    store::KvDB& db;
    platform::Log& log;
  };

  explicit ServerNeverSaveAndFiles(Services services) : services_(services) {}

  // "populateNeverSaveUrls" {"neverSaveUrls": [{"id", "url"}...]}; without a payload when the
  // store cannot be read.
  void sendNeverSaveUrls(const Requester& requester) override;
  // The page's data must name the site under "URL"; it goes to the server as it is.
  void deleteNeverSaveUrl(const Requester& requester, const Payload& user_info) override;
  void neverSave(const Requester& requester, const Payload& user_info) override;
  void getSecretFile(const Requester& requester, const std::string& secret_id,
                     const std::string& file_id) override;

 private:
  void storeNeverSaveUrl(const util::Json& details);
  bool removeStoredUrl(const std::string& url);

  Services services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace extension
