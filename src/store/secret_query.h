#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/kv_db.h"
#include "store/predicate.h"
#include "store/secret_search_index.h"
#include "util/json.h"

namespace store {

// The secret lists: the popup's paged list with its search box and filter tabs, the secrets of
// the folder being viewed, and the secrets of a page's domain. Lists answer a list reply,
// {"secrets": [secretListEntry...], "count": all matches regardless of paging}, or nothing when
// the vault's data is not loaded yet (the setting "data_loaded" is absent), nothing matches, or
// the store fails.
//
// Search text is a literal substring ("%", "_" and "\" match themselves), compared
// ignoring case with Unicode case folding, in a secret's name, URL list text, description or
// tags. An empty search text is no search. Domains select secrets by the hosts of their URLs
// (see url_host.h), never by a substring of the URL text.
//
// With a SecretSearchIndex, Secrets queries read the index for the page and the count, and the
// store only for the page's records; without one (or while the index cannot answer) they read
// the store alone. Both give the same answers.
class SecretQuery {
 public:
  static constexpr std::int64_t kDefaultPageSize = 50;
  static constexpr std::int64_t kMaxPageSize = 1000;

  // `index` may be null.
  SecretQuery(KvDB& db, SecretSearchIndex* index) : db_(db), index_(index) {}

  // The condition a filter adds to a list:
  //   "favorites"       is_favorite == true
  //   "enterprise"      classification == "E"
  //   "personal"        classification == "P"
  //   "shared_by_me"    sharing_direction == "SHARED_BY_ME"
  //   "shared_to_me"    sharing_direction == "SHARED_TO_ME"
  //   "not_shared"      is_shared_to_users == false
  //   "domain_matching" a URL on `domain` or below it; none without a domain
  // "all", an absent filter and any other text add none.
  static std::optional<Predicate> filterPredicate(const std::optional<std::string>& filter,
                                                  const std::optional<std::string>& domain);

  // Secrets matching `search` and the filter, in name order ignoring case (then store order).
  // With `page`, one page of pageSize() records (a negative page counts as 0); without, all.
  std::optional<util::Json> searchSecrets(const std::optional<std::string>& search,
                                          const std::optional<std::string>& filter,
                                          const std::optional<std::string>& domain,
                                          std::optional<std::int64_t> page);

  // The same over FolderSecrets, never paged.
  std::optional<util::Json> searchFolderSecrets(const std::optional<std::string>& search,
                                                const std::optional<std::string>& filter,
                                                const std::optional<std::string>& domain);

  // domainEntry of every secret with a URL on `domain` or below it, in store order; empty before
  // the vault's data is loaded.
  util::Json secretsForDomain(std::string_view domain);

  // The setting "secrets_per_page" when it is a decimal integer from 1 to kMaxPageSize, else
  // kDefaultPageSize.
  std::int64_t pageSize();

 private:
  struct Selection;

  bool dataLoaded();
  template <class Record>
  std::optional<util::Json> listReply(const std::optional<Predicate>& predicate,
                                      std::optional<std::int64_t> limit,
                                      std::optional<std::int64_t> offset);

  KvDB& db_;
  SecretSearchIndex* index_;
};

}  // namespace store
