#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extension/api/api_client.h"
#include "extension/core/session_state.h"
#include "extension/vault/vault_loader.h"
#include "extension/vault/vault_store_writer.h"
#include "platform/dispatch_group.h"
#include "platform/log.h"
#include "platform/task_poster.h"
#include "platform/worker_thread.h"
#include "store/kv_db.h"

namespace extension {

// Loads the vault from the password server into the store (docs/vault.md): OPEN_VAULT,
// chambers and GET_PASSWORD_POLICIES go out together, each successful reply replaces its
// entities, and once all three are stored the requester gets the first page of its secret
// list. A reply that is not a success stores nothing and leaves the load unfinished: no list
// is sent for it.
//
// The replies are read and written on a worker thread with a store connection of its own, so a
// vault of 100,000 secrets never holds up the main loop; until each entity's transaction
// commits, the main thread's store reads see its old records. The writes of one load and of
// successive loads run one after another, in the order the replies arrived. Requests, the join
// and the answers stay on the main thread.
class ServerVaultLoader final : public VaultLoader {
 public:
  struct Services {
    ApiClient& api;
    SessionState& session;
    // What a finished load ends with: the first page of the secret list, to the requester.
    std::function<void(const Requester&)> send_first_page;
    platform::TaskPoster& main_loop;
    platform::Log& log;
  };

  // The store "KvModel" in `data_directory`, the same one the rest of the extension uses.
  ServerVaultLoader(Services services, const std::filesystem::path& data_directory);
  ~ServerVaultLoader() override;

  void loadVaultData(const Requester& requester) override;
  void syncPopup(const Requester& popup) override;

 private:
  // Collects the worker's log lines for the main thread, which writes them to the log.
  class WorkerLog final : public platform::Log {
   public:
    void line(std::string_view text) override;
    std::vector<std::string> take();

   private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
  };

  // Runs `write` on the worker; then, on the main loop, logs what it logged and leaves `group`
  // when it stored its reply.
  void writeThenLeave(std::function<bool()> write, std::shared_ptr<platform::DispatchGroup> group);
  void finishVaultLoad(const Requester& requester);

  Services services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  WorkerLog worker_log_;
  store::KvDB worker_store_;
  VaultStoreWriter writer_;
  platform::WorkerThread worker_;  // last: joined before the rest goes
};

}  // namespace extension
