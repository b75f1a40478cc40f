#pragma once

#include <functional>
#include <optional>
#include <string>

#include "extension/menu/in_page_menu.h"
#include "platform/log.h"
#include "util/json.h"

namespace store {
class KvDB;
class ReferenceQuery;
class SecretQuery;
}  // namespace store

namespace extension {

// The data of the in-page menu that the page script draws beside a form field
// (docs/secret-operations.md): the secrets of the site, a secret's fields, and one secret's data
// to fill a single field with. All of it comes from the store, except the data of an
// access-controlled secret, which its details bring from the server. A request the router let
// through is answered even when nothing matches, with the empty key left out; an
// "autofill_subdomains" setting that is neither "true" nor "false" leaves the menu unanswered,
// as does a secret that is not stored. Main-thread only.
class StoreInPageMenu final : public InPageMenu {
 public:
  // Hands a secret's details (as "showSecret" carries them) to `done`; `done` does not run when
  // the secret is not stored or the server does not answer.
  using SecretDetailsLookup = std::function<void(
      const std::string& secret_id, std::function<void(std::optional<util::Json> details)> done)>;

  struct Services {
    store::KvDB& db;
    store::SecretQuery& secrets;
    store::ReferenceQuery& reference;
    SecretDetailsLookup secret_details;
    platform::Log& log;
  };

  explicit StoreInPageMenu(Services services) : services_(std::move(services)) {}

  // The secrets of the page's domain, or of its parent domain when "autofill_subdomains" is
  // "true".
  void sendContextMenuData(const platform::Page& page, const MenuQuery& query) override;
  void sendSubMenuData(const platform::Page& page, const SubMenuQuery& query) override;
  // {"secretId", "is_shared", "fieldName", "frameurl"}: the three others are copied back.
  void fillSpecificField(const platform::Page& page, const util::Json& user_info) override;

 private:
  Services services_;
};

}  // namespace extension
