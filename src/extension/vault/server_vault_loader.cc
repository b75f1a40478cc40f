/*
 * Runs a vault load as three GETs joined by a dispatch group. Each request enters the group, and
 * its reply is parsed on the main loop. A reply worth storing goes to writeThenLeave, which writes
 * it on the worker thread through the worker's own store connection and leaves the group only when
 * the write reports success. The group's notify then sends the first page of the list. Worker log
 * lines are buffered in WorkerLog under its mutex and written to the main log on the main loop.
 */
#include "extension/vault/server_vault_loader.h"

#include "extension/api/api_endpoints.h"
#include "extension/api/reply_envelope.h"
#include "extension/api/request_failure.h"
#include "extension/vault/vault_names.h"

namespace extension {

void ServerVaultLoader::WorkerLog::line(std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(text);
}

std::vector<std::string> ServerVaultLoader::WorkerLog::take() {
  std::lock_guard lock(mutex_);
  // Hands over the collected lines and leaves an empty list, so each line is written once.
  return std::exchange(lines_, {});
}

ServerVaultLoader::ServerVaultLoader(Services services, const std::filesystem::path& data_directory)
    : services_(services),
      // The indexes of 100,000 secrets fit in 16 MiB of page cache, so the load's transaction
      // does not write pages out and read them back (bench/vault_load_bench.cc).
      worker_store_(data_directory, worker_log_,
                    {.stop_process = {}, .checkpoint_on_commit = false, .cache_kib = 16 * 1024}),
      writer_(worker_store_, worker_log_) {}

ServerVaultLoader::~ServerVaultLoader() = default;

void ServerVaultLoader::loadVaultData(const Requester& requester) {
  auto& api = services_.api;
  auto group = platform::DispatchGroup::create(services_.main_loop);
  // Callbacks hold this weak pointer and return at once when the loader is gone.
  const std::weak_ptr<bool> alive = alive_;

  group->enter();
  api.sendAPIRequest("GET",
                     api.apiBaseURL() + api::openVaultPath(services_.session.acceptedAuthPass()),
                     std::nullopt, [this, alive, group](std::optional<std::string> body) {
                       // A missing body stops this branch without logging. Any body, even one that
                       // is not an envelope, goes to the writer, and its outcome decides whether
                       // the group is left.
                       if (!alive.lock() || !body) {
                         return;
                       }
                       writeThenLeave(
                           [this, body = std::move(*body)]() mutable {
                             return writer_.storeOpenVaultReply(std::move(body)) ==
                                    VaultStoreWriter::VaultOutcome::stored;
                           },
                           group);
                     });

  group->enter();
  api.sendAPIRequest("GET", api.apiBaseURL() + std::string(api::kChambers), std::nullopt,
                     [this, alive, group](std::optional<std::string> body) {
                       if (!alive.lock()) {
                         return;
                       }
                       auto reply = parseEnvelope(body);
                       if (!reply || !reply->success) {
                         // A failed chambers reply never leaves the group, so this load never
                         // sends its list.
                         logFailedReply(services_.log, requestName("GET", api::kChambers), body);
                         return;
                       }
                       // A list of chambers arrives as {"data": list}.
                       std::optional<util::Json> chambers;
                       // A success without "data" still stores, passing no list to storeFolders,
                       // and its write always leaves the group.
                       if (const auto list = reply->details->find("data");
                           list != reply->details->end()) {
                         chambers = std::move(*list);
                       }
                       writeThenLeave(
                           [this, chambers = std::move(chambers)] {
                             writer_.storeFolders(chambers);
                             return true;
                           },
                           group);
                     });

  group->enter();
  api.sendAPIRequest(
      "GET", api.apiBaseURL() + std::string(api::kPasswordPolicies), std::nullopt,
      [this, alive, group](std::optional<std::string> body) {
        if (!alive.lock()) {
          return;
        }
        auto reply = parseEnvelope(body);
        if (!reply || !reply->success) {
          logFailedReply(services_.log, requestName("GET", api::kPasswordPolicies), body);
          return;
        }
        writeThenLeave(
            [this, details = std::move(*reply->details)] { return writer_.storePolicies(details); },
            group);
      });

  // Registered after all three entries, so it runs only once all three writes have left the group.
  group->notify([this, alive, requester] {
    if (alive.lock()) {
      finishVaultLoad(requester);
    }
  });
}

void ServerVaultLoader::writeThenLeave(std::function<bool()> write,
                                       std::shared_ptr<platform::DispatchGroup> group) {
  worker_.post([this, alive = std::weak_ptr<bool>(alive_), write = std::move(write),
                group = std::move(group)]() mutable {
    const bool stored = write();
    auto lines = worker_log_.take();
    services_.main_loop.post(
        [this, alive, stored, lines = std::move(lines), group = std::move(group)] {
          if (!alive.lock()) {
            return;
          }
          // Leaving first queues the end of the load ahead of anything that a reader of these
          // lines sends next.
          if (stored) {
            group->leave();
          }
          for (const auto& line : lines) {
            services_.log.line(line);
          }
        });
    // Written through to the store's main file once the replies already waiting are stored, so
    // that the load does not wait for it. A failure is logged with the next reply's lines.
    worker_.post([this] { worker_store_.saveAction(); });
  });
}

void ServerVaultLoader::syncPopup(const Requester& popup) {
  if (services_.api.isNetworkReachable()) {
    // When the server is reachable, a full load runs and ends with the first page. Otherwise the
    // first page is sent at once without a load, followed by the offline notice.
    loadVaultData(popup);
    return;
  }
  services_.send_first_page(popup);
  popup.send(names::kOfflineMode);
}

void ServerVaultLoader::finishVaultLoad(const Requester& requester) {
  services_.log.line(names::kLogAllApisCalled);
  services_.send_first_page(requester);
  // A load started from the popup also refreshes the full-tab view.
  if (requester.isPopup() && services_.session.vaultTab()) {
    services_.session.vaultTab()->getActivePage([](std::optional<platform::Page> page) {
      if (page) {
        page->reload();
      }
    });
  }
}

}  // namespace extension
