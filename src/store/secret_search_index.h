#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/kv_db.h"

namespace store {

// Which secrets a list shows, besides the search text. Each is an equality test on one
// attribute of Secrets; see SecretQuery for the filter names that select them.
enum class SecretFilter {
  none,
  favorites,     // is_favorite == true
  enterprise,    // classification == "E"
  personal,      // classification == "P"
  shared_by_me,  // sharing_direction == "SHARED_BY_ME"
  shared_to_me,  // sharing_direction == "SHARED_TO_ME"
  not_shared,    // is_shared_to_users == false
};

// An in-memory copy of what the secret list's searches read from Secrets, so that a keystroke
// does not scan the table. Per secret it keeps its store position (rowid), its secretId, its
// filter flags and the case-folded text of the four searched attributes (exactly the store's
// folded shadow columns, so it matches as the store's own case-insensitive tests do), all in
// the list's order: folded name (absent names first), then store order. A search is one pass
// over that text, which gives both the page and the total count; the page's records are then
// read from the store by position. For domain matching it keeps, per secret, a 32-bit hash of
// every domain its URLs' hosts are on or below ("mail.example.com": that, "example.com" and
// "com"): a domain's hash names the few secrets whose URLs are then read to decide. About 230
// bytes a secret.
//
// Keeping it in step with the store: every query first compares the store's change stamp
// (KvDB::changeStamp) with the one the index was built at, and rebuilds when they differ. A
// write it was not told about therefore costs a rebuild, never a wrong answer. Writers of
// Secrets through the same KvDB tell it, so that the work lands where it is cheapest:
//   - refresh(records) right after KvDB::replaceRecords(records), which builds the index from
//     the records in memory instead of reading them back;
//   - secretsChanged(ids) right after a write that touched only the records with those
//     secretIds (an add, an edit, a delete, a favourite), which rereads just those records.
// Commits of other connections (the vault load's worker) are seen by the stamp and rebuilt
// from at the next query. While a transaction is open the index answers nothing and is not
// rebuilt: callers use the store's own queries then. Main-thread only, like its KvDB.
class SecretSearchIndex {
 public:
  struct Query {
    // Case-folded search text (foldCase); empty for none.
    std::string folded_text{};
    SecretFilter filter = SecretFilter::none;
    // Paging applies only when both are given, as for KvDB::fetchRecords.
    std::optional<std::int64_t> limit{};
    std::optional<std::int64_t> offset{};
  };
  struct Page {
    // The store positions of the page's secrets, in list order.
    std::vector<std::int64_t> rowids{};
    // All matches, regardless of paging.
    std::int64_t count = 0;
  };

  explicit SecretSearchIndex(KvDB& db) : db_(db) {}

  // Rebuilds from the store now. False when the store cannot be read (or a transaction is
  // open); the index is then empty and out of step, and the next query tries again.
  bool refresh();

  // Rebuilds from `stored`, which KvDB::replaceRecords has just written: Secrets holds exactly
  // these records, in this order. When the store shows otherwise, rebuilds from the store.
  bool refresh(std::span<const Secrets> stored);

  // Call right after writes to Secrets that touched only records with these secretIds, at most
  // one write per id. When other writes happened since the index was last in step, it is
  // marked out of step instead and rebuilt by the next query.
  void secretsChanged(std::span<const std::int64_t> secret_ids);

  // The matches of `query`. Nothing when the index cannot answer: the store is unreadable, a
  // transaction is open, or the search text holds a NUL byte.
  std::optional<Page> search(const Query& query);

  // The store positions, ascending, of the secrets with a URL whose host is `domain_key` (from
  // domainKey) or below it. Nothing when the index cannot answer.
  std::optional<std::vector<std::int64_t>> rowidsOnDomain(std::string_view domain_key);

  // Secrets held, as of the last rebuild or update.
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::int64_t rowid;
    std::int64_t secret_id;
    // Where this secret's text begins in text_: name, URL list, description, tags, each
    // followed by a NUL byte. The next entry's begin (or the end of text_) ends it.
    std::uint32_t text_begin;
    std::uint32_t name_size;
    std::uint32_t urls_size;
    // Where this secret's domain hashes begin in domains_; the next entry's begin ends them.
    std::uint32_t domains_begin;
    std::uint8_t flags;
  };
  // An entry while the list is being put together; `text` is its four segments.
  struct Source {
    std::int64_t rowid;
    std::int64_t secret_id;
    // The name's first sixteen bytes, big-endian: most comparisons of names end here.
    std::uint64_t name_key[2];
    std::string_view text;
    std::span<const std::uint32_t> domains;
    std::uint32_t name_size;
    std::uint32_t urls_size;
    std::uint8_t flags;

    static bool before(const Source& a, const Source& b);
  };
  // Builds `sources` in `text`, one segment at a time.
  class SourceWriter;

  // True when the index is in step with the store, rebuilding it when it is not.
  bool ensureCurrent();
  // Reads the secrets that `where` selects into `writer`.
  bool readSecrets(std::string_view where, std::span<const Value> bindings, SourceWriter& writer);
  // Makes `sources`, in list order, the index's list, and `stamp` its stamp.
  void assign(const std::vector<Source>& sources, const KvDB::ChangeStamp& stamp);
  void clear();
  std::uint32_t textEnd(std::size_t entry) const;
  std::uint32_t domainsEnd(std::size_t entry) const;
  std::string_view urlsOf(std::size_t entry) const;
  std::string_view textOf(std::size_t entry) const;
  std::span<const std::uint32_t> domainsOf(std::size_t entry) const;

  KvDB& db_;
  std::optional<KvDB::ChangeStamp> stamp_;
  std::vector<Entry> entries_;
  std::string text_;
  std::vector<std::uint32_t> domains_;
};

}  // namespace store
