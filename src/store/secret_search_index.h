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
// does not scan the table. Per secret it keeps its store position (rowid), its secretId, the
// case-folded text of the four searched attributes (the folded shadow columns, so it matches
// exactly as the store's own case-insensitive tests do), its filter flags and the folded hosts
// of its URLs, all in the list's order: folded name (absent names first), then store order.
// A search is one pass over that text, which gives both the page and the total count; the
// page's records are then read from the store by position. About 250 bytes a secret.
//
// Keeping it in step with the store: every query first compares the store's change stamp
// (KvDB::changeStamp) with the one the index was built at, and rebuilds when they differ. A
// write it was not told about therefore costs a rebuild, never a wrong answer. Writers of
// Secrets tell it, so that the work lands where it is cheapest:
//   - refresh() right after the secrets were replaced (the vault load), so that the rebuild is
//     part of the load and not of the first keystroke;
//   - secretsChanged(ids) right after a write that touched only the records with those
//     secretIds (an add, an edit, a delete, a favourite), which rereads just those records.
// While a transaction is open the index answers nothing and is not rebuilt: callers use the
// store's own queries then. Main-thread only, like the store.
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
    // Where this secret's text begins in text_: name, URLs, description, tags, each followed by
    // a NUL byte. The next entry's begin (or the end of text_) ends it.
    std::uint32_t text_begin;
    std::uint32_t name_size;
    std::uint8_t flags;
    bool name_absent;
  };
  // An entry while the list is being put together; `text` is its four segments.
  struct Source {
    std::int64_t rowid;
    std::int64_t secret_id;
    std::string_view text;
    std::uint32_t name_size;
    std::uint8_t flags;
    bool name_absent;
  };
  struct Host {
    // The first eight bytes of the text, big-endian: most comparisons end here.
    std::uint64_t prefix;
    // The folded host, bytes reversed, in hosts_text_; reversed so that the hosts below a
    // domain sort next to it.
    std::uint32_t begin;
    std::uint32_t size;
    std::int64_t rowid;
    bool ip_literal;
  };
  // True when the index is in step with the store, rebuilding it when it is not.
  bool ensureCurrent();
  // Reads the secrets that `where` selects: their text into `text`, viewed by `sources`, and
  // their hosts into `hosts`, whose text goes to `hosts_text`.
  bool readSecrets(std::string_view where, std::span<const Value> bindings, std::string& text,
                   std::vector<Source>& sources, std::vector<Host>& hosts, std::string& hosts_text);
  // Makes `sources`, in list order, the index's list.
  void assign(const std::vector<Source>& sources);
  bool hostBefore(const Host& a, const Host& b) const;
  std::uint32_t textEnd(std::size_t entry) const;
  std::string_view hostText(const Host& host) const;

  KvDB& db_;
  std::optional<KvDB::ChangeStamp> stamp_;
  std::vector<Entry> entries_;
  std::string text_;
  std::vector<Host> hosts_;
  std::string hosts_text_;
};

}  // namespace store
