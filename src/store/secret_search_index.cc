/*
 * Keeps a searchable copy of Secrets in three flat arrays: one text buffer, one array of domain
 * hashes and one entry per secret that points into both. Rows read from the store (readSecrets) or
 * records just stored (refresh(stored)) go through a SourceWriter. The writer appends each
 * secret's four NUL-terminated segments and its domain hashes, then turns the recorded offsets
 * into Sources. Sources are sorted into list order with Source::before, and assign copies them
 * into text_, domains_ and entries_ together with the change stamp. search and rowidsOnDomain
 * first call ensureCurrent, then scan text_ or domains_ once. They map each hit back to its entry
 * by walking forward, because both arrays are laid out in entry order.
 */
#include "store/secret_search_index.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_set>
#include <utility>

#include "store/case_fold.h"
#include "store/substring_search.h"
#include "store/url_host.h"

namespace store {

namespace {

// The columns the index reads, in this order.
constexpr std::string_view kSelect =
    R"(SELECT rowid, "secretId", "folded_secret_name", "folded_secret_urls",)"
    R"( "folded_secret_description", "folded_tags", "is_favorite", "is_shared_to_users",)"
    R"( "classification", "sharing_direction" FROM "Secrets")";

// One bit per filterable attribute. flagsOf never sets kNameAbsent: its callers add it when the
// name column or field is absent.
enum Flag : std::uint8_t {
  kFavorite = 1U << 0U,
  kSharedToUsers = 1U << 1U,
  kEnterprise = 1U << 2U,
  kPersonal = 1U << 3U,
  kSharedByMe = 1U << 4U,
  kSharedToMe = 1U << 5U,
  kNameAbsent = 1U << 6U,
};

// Every filter except none and not_shared needs its bit set; not_shared needs kSharedToUsers to be
// clear.
bool passes(std::uint8_t flags, SecretFilter filter) {
  switch (filter) {
    case SecretFilter::none:
      return true;
    case SecretFilter::favorites:
      return (flags & kFavorite) != 0;
    case SecretFilter::enterprise:
      return (flags & kEnterprise) != 0;
    case SecretFilter::personal:
      return (flags & kPersonal) != 0;
    case SecretFilter::shared_by_me:
      return (flags & kSharedByMe) != 0;
    case SecretFilter::shared_to_me:
      return (flags & kSharedToMe) != 0;
    case SecretFilter::not_shared:
      return (flags & kSharedToUsers) == 0;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

// An absent classification or direction compares unequal to every literal, so it sets none of the
// four bits.
std::uint8_t flagsOf(bool favorite, bool shared_to_users,
                     const std::optional<std::string_view>& classification,
                     const std::optional<std::string_view>& direction) {
  std::uint8_t flags = 0;
  flags |= favorite ? kFavorite : 0;
  flags |= shared_to_users ? kSharedToUsers : 0;
  flags |= classification == "E" ? kEnterprise : 0;
  flags |= classification == "P" ? kPersonal : 0;
  flags |= direction == "SHARED_BY_ME" ? kSharedByMe : 0;
  flags |= direction == "SHARED_TO_ME" ? kSharedToMe : 0;
  return flags;
}

// Bytes [at, at + 8) of `text` as a big-endian number, zero-padded: numbers compare as the
// texts' bytes do.
std::uint64_t keyWord(std::string_view text, std::size_t at) {
  // Shifts in one byte at a time and pads past the end with zeros; for example, "ab" at 0 gives
  // 0x6162000000000000. Because of the padding, "ab" and "ab\0" get equal words, so before() has
  // to break that tie on size.
  std::uint64_t word = 0;
  for (std::size_t i = at; i < at + 8; ++i) {
    word = (word << 8U) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
  }
  return word;
}

// The hash of a domain, and of each domain a host is on or below, taken over the text's bytes
// from its end (FNV-1a), so that one backward walk over a host yields all of them.
constexpr std::uint32_t kHashStart = 2166136261U;
// The standard 32-bit FNV-1a offset basis and prime.
constexpr std::uint32_t kHashPrime = 16777619U;

// Hashing from the last byte backward makes domainHash("example.com") equal the running hash that
// appendDomainHashes reaches at the first byte of "example.com" inside "mail.example.com".
std::uint32_t domainHash(std::string_view domain_key) {
  std::uint32_t hash = kHashStart;
  for (auto it = domain_key.rbegin(); it != domain_key.rend(); ++it) {
    hash = (hash ^ static_cast<unsigned char>(*it)) * kHashPrime;
  }
  return hash;
}

// Appends the hashes of the domains that the hosts of `urls` (a folded URL list) are on or
// below: "mail.example.com" gives those of "com", "example.com" and "mail.example.com". An IP
// address gives only its own.
void appendDomainHashes(std::string_view urls, std::vector<std::uint32_t>& hashes) {
  // Each URL's hashes are appended in turn, so a secret's hashes stay contiguous and may hold
  // duplicates when two URLs share a domain.
  forEachUrl(urls, [&](std::string_view url) {
    std::string_view host = urlHost(url);
    // The list's text is folded already; a host that came out of an escape (\u0041) may not
    // be, so anything but ASCII lower case is folded again.
    std::string refolded;
    // Folding runs only when an upper-case ASCII letter or a non-ASCII byte is present; `refolded`
    // keeps the folded text alive while `host` views it.
    if (std::any_of(host.begin(), host.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (static_cast<unsigned char>(c) & 0x80) != 0;
        })) {
      refolded = foldCase(host);
      host = refolded;
    }
    // A URL without a host adds no hash.
    if (host.empty()) {
      return;
    }
    if (isIpLiteral(host)) {
      hashes.push_back(domainHash(host));
      return;
    }
    std::uint32_t hash = kHashStart;
    // Counts i down from size - 1 to 0. Each step extends the hash by one byte from the right, and
    // a hash is pushed whenever i starts a label. For example, "mail.example.com" pushes at "com",
    // "example.com" and "mail.example.com".
    for (std::size_t i = host.size(); i-- > 0;) {
      hash = (hash ^ static_cast<unsigned char>(host[i])) * kHashPrime;
      if (i == 0 || host[i - 1] == '.') {
        hashes.push_back(hash);
      }
    }
  });
}

}  // namespace

// Strict weak ordering for std::sort and std::merge; rowid is the final tie-breaker, so only equal
// rowids compare equivalent.
bool SecretSearchIndex::Source::before(const Source& a, const Source& b) {
  // As the store orders by the folded name: absent names first, then by bytes, then store
  // order.
  const bool a_absent = (a.flags & kNameAbsent) != 0;
  const bool b_absent = (b.flags & kNameAbsent) != 0;
  if (a_absent != b_absent) {
    return a_absent;
  }
  // Compares the first eight name bytes, then the next eight, as unsigned big-endian numbers,
  // which gives the byte order of the texts.
  if (a.name_key[0] != b.name_key[0]) {
    return a.name_key[0] < b.name_key[0];
  }
  if (a.name_key[1] != b.name_key[1]) {
    return a.name_key[1] < b.name_key[1];
  }
  // With equal 16-byte keys, a name longer than 16 bytes needs the full comparison. When both fit
  // in 16, the names can differ only by trailing NULs that the padding hid, so the shorter one
  // goes first.
  if (a.name_size > 16 || b.name_size > 16) {
    if (const int c = a.text.substr(0, a.name_size).compare(b.text.substr(0, b.name_size));
        c != 0) {
      return c < 0;
    }
  } else if (a.name_size != b.name_size) {
    return a.name_size < b.name_size;  // "ab" before "ab\0"
  }
  return a.rowid < b.rowid;
}

// Lays secrets out in one text buffer as they are read, and turns them into Sources (views of
// the buffer) once the buffer has stopped growing.
class SecretSearchIndex::SourceWriter {
 public:
  // Holds references only: the caller's buffer and hash vector must outlive the writer and every
  // Source that finish produces.
  SourceWriter(std::string& text, std::vector<std::uint32_t>& domains)
      : text_(text), domains_(domains) {}

  // The four segments are written by the caller between begin() and end().
  void begin() { begin_ = text_.size(); }
  // Appends one segment, folded unless it is folded already; returns its size.
  std::uint32_t segment(std::string_view value, bool fold) {
    // The returned size leaves out the NUL terminator; for example, "abc" appends four bytes and
    // returns 3.
    const std::size_t start = text_.size();
    if (fold) {
      appendFoldedCase(text_, value);
    } else {
      text_.append(value);
    }
    text_.push_back('\0');
    return static_cast<std::uint32_t>(text_.size() - start - 1);
  }
  void end(std::int64_t rowid, std::int64_t secret_id, std::uint32_t name_size,
           std::uint32_t urls_size, std::uint8_t flags) {
    // The URL segment starts after the name and its NUL, at begin_ + name_size + 1.
    const std::size_t domains_begin = domains_.size();
    appendDomainHashes(std::string_view(text_).substr(begin_ + name_size + 1, urls_size), domains_);
    pending_.push_back(Pending{.rowid = rowid,
                               .secret_id = secret_id,
                               .begin = begin_,
                               .end = text_.size(),
                               .domains_begin = domains_begin,
                               .domains_end = domains_.size(),
                               .name_size = name_size,
                               .urls_size = urls_size,
                               .flags = flags});
  }

  // False when the text outgrew the index's 32-bit offsets.
  bool finish(std::vector<Source>& sources) const {
    // Entry stores offsets as uint32_t, so a larger buffer or hash list cannot be indexed.
    if (text_.size() > std::numeric_limits<std::uint32_t>::max() ||
        domains_.size() > std::numeric_limits<std::uint32_t>::max()) {
      return false;
    }
    // Views are made only here: while secrets were being appended, the string and vector could
    // reallocate and leave earlier views dangling.
    sources.reserve(sources.size() + pending_.size());
    const std::string_view all(text_);
    const std::span<const std::uint32_t> all_domains(domains_);
    for (const Pending& entry : pending_) {
      const std::string_view text = all.substr(entry.begin, entry.end - entry.begin);
      const std::string_view name = text.substr(0, entry.name_size);
      sources.push_back(Source{.rowid = entry.rowid,
                               .secret_id = entry.secret_id,
                               .name_key = {keyWord(name, 0), keyWord(name, 8)},
                               .text = text,
                               .domains = all_domains.subspan(
                                   entry.domains_begin, entry.domains_end - entry.domains_begin),
                               .name_size = entry.name_size,
                               .urls_size = entry.urls_size,
                               .flags = entry.flags});
    }
    return true;
  }

 private:
  // Offsets, not views, for the reason given in finish.
  struct Pending {
    std::int64_t rowid;
    std::int64_t secret_id;
    std::size_t begin;
    std::size_t end;
    std::size_t domains_begin;
    std::size_t domains_end;
    std::uint32_t name_size;
    std::uint32_t urls_size;
    std::uint8_t flags;
  };

  std::string& text_;
  std::vector<std::uint32_t>& domains_;
  std::size_t begin_ = 0;
  std::vector<Pending> pending_;
};

// The stamp is taken before the read, so a commit that lands between the two leaves an older
// stamp, and the next query rebuilds again.
bool SecretSearchIndex::refresh() {
  const auto stamp = db_.changeStamp(Entity::Secrets);
  std::string buffer;
  std::vector<std::uint32_t> domains;
  SourceWriter writer(buffer, domains);
  std::vector<Source> sources;
  // An empty where clause with no bindings reads every row; any failure leaves the index empty and
  // without a stamp.
  if (!stamp || !readSecrets("", {}, writer) || !writer.finish(sources)) {
    clear();
    return false;
  }
  // Puts the rows into list order whatever order the store returned them in.
  std::sort(sources.begin(), sources.end(), Source::before);
  assign(sources, *stamp);
  return true;
}

bool SecretSearchIndex::refresh(std::span<const Secrets> stored) {
  // replaceRecords empties the table and inserts in order, so the records are stored at
  // positions 1 to N; anything else means the store holds something else.
  const auto stamp = db_.changeStamp(Entity::Secrets);
  // The -1 sentinel makes the count test fail, and so forces a store rebuild, when the callback
  // never runs.
  std::int64_t count = -1;
  std::int64_t first = 0;
  std::int64_t last = 0;
  if (!stamp || !db_.readRows(R"(SELECT count(*), min(rowid), max(rowid) FROM "Secrets")", {},
                              [&](const Statement& row) {
                                count = row.columnInt(0);
                                first = row.columnInt(1);
                                last = row.columnInt(2);
                              })) {
    clear();
    return false;
  }
  const auto size = static_cast<std::int64_t>(stored.size());
  // For example, three records need count 3, min 1 and max 3; an empty table needs only count 0.
  if (count != size || (size > 0 && (first != 1 || last != size))) {
    return refresh();
  }
  if (size > 0) {
    // The records at both ends must be these.
    std::vector<std::int64_t> ends;
    // IN (1, ?) returns one row when size is 1, so front and back are then the same id.
    const Value bindings[] = {size};
    // The read's result is not checked: an empty `ends` falls back to a full rebuild.
    db_.readRows(R"(SELECT "secretId" FROM "Secrets" WHERE rowid IN (1, ?) ORDER BY rowid)",
                 bindings, [&](const Statement& row) { ends.push_back(row.columnInt(0)); });
    if (ends.empty() || ends.front() != stored.front().secretId ||
        ends.back() != stored.back().secretId) {
      return refresh();
    }
  }

  std::string buffer;
  std::vector<std::uint32_t> domains;
  SourceWriter writer(buffer, domains);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const Secrets& secret = stored[i];
    writer.begin();
    // An absent name is written as an empty segment, and kNameAbsent keeps it apart from an empty
    // name.
    const std::uint32_t name_size = writer.segment(secret.secret_name.value_or(""), true);
    const std::uint32_t urls_size = writer.segment(secret.secret_urls.value_or(""), true);
    writer.segment(secret.secret_description.value_or(""), true);
    writer.segment(secret.tags.value_or(""), true);
    std::uint8_t flags = flagsOf(secret.is_favorite, secret.is_shared_to_users,
                                 secret.classification, secret.sharing_direction);
    flags |= secret.secret_name ? 0 : kNameAbsent;
    // The rowid is the record's position, i + 1, which the checks above confirmed.
    writer.end(static_cast<std::int64_t>(i) + 1, secret.secretId, name_size, urls_size, flags);
  }
  std::vector<Source> sources;
  if (!writer.finish(sources)) {
    clear();
    return false;
  }
  std::sort(sources.begin(), sources.end(), Source::before);
  assign(sources, *stamp);
  return true;
}

// Accepts the update only when it continues the same opening and file version, and the write count
// grew by at least 1 and at most the number of ids. For example, writes 10 to 12 with two ids
// passes, and 10 to 13 does not. An empty list always fails, because the difference is at least 1.
void SecretSearchIndex::secretsChanged(std::span<const std::int64_t> secret_ids) {
  const auto now = db_.changeStamp(Entity::Secrets);
  if (!now || !stamp_ || now->opening != stamp_->opening ||
      now->file_version != stamp_->file_version || now->writes <= stamp_->writes ||
      now->writes - stamp_->writes > secret_ids.size()) {
    // Entries stay, but a missing stamp makes ensureCurrent rebuild.
    stamp_.reset();  // other writes too: the next query rebuilds
    return;
  }

  // Builds a JSON array such as "[3,1]" for SQLite's json_each.
  std::string ids = "[";
  for (const std::int64_t id : secret_ids) {
    if (ids.size() > 1) {
      ids += ',';
    }
    ids += std::to_string(id);
  }
  ids += "]";
  const Value bindings[] = {ids};
  std::string buffer;
  std::vector<std::uint32_t> domains;
  SourceWriter writer(buffer, domains);
  std::vector<Source> fresh;
  // Deleted ids return no row, so their entries simply drop out.
  if (!readSecrets(R"( WHERE "secretId" IN (SELECT value FROM json_each(?)))", bindings, writer) ||
      !writer.finish(fresh)) {
    stamp_.reset();
    return;
  }
  // std::merge needs both ranges sorted; `kept` is already in list order because entries_ is.
  std::sort(fresh.begin(), fresh.end(), Source::before);

  const std::unordered_set<std::int64_t> changed(secret_ids.begin(), secret_ids.end());
  std::vector<Source> kept;
  kept.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    if (changed.contains(entry.secret_id)) {
      continue;
    }
    const std::string_view text = textOf(i);
    const std::string_view name = text.substr(0, entry.name_size);
    // Entry keeps no name key, so it is recomputed from the text.
    kept.push_back(Source{.rowid = entry.rowid,
                          .secret_id = entry.secret_id,
                          .name_key = {keyWord(name, 0), keyWord(name, 8)},
                          .text = text,
                          .domains = domainsOf(i),
                          .name_size = entry.name_size,
                          .urls_size = entry.urls_size,
                          .flags = entry.flags});
  }
  std::vector<Source> merged;
  merged.reserve(kept.size() + fresh.size());
  // Both inputs are sorted by before(), and a changed secret appears only in `fresh`, so each
  // secretId appears at most once.
  std::merge(kept.begin(), kept.end(), fresh.begin(), fresh.end(), std::back_inserter(merged),
             Source::before);
  // `merged` views text_, domains_ and the new buffers; assign builds the new ones first.
  assign(merged, *now);
}

// Both scans below rely on entries_ and text_ being in list order, which gives page rowids in list
// order.
std::optional<SecretSearchIndex::Page> SecretSearchIndex::search(const Query& query) {
  const std::string_view needle = query.folded_text;
  if (needle.find('\0') != std::string_view::npos || !ensureCurrent()) {
    return std::nullopt;
  }
  // Negative offsets start at 0; a missing, zero or negative limit means no limit. For example,
  // offset 2 with limit 3 records matches 2 to 4 and still counts the rest.
  const bool paged = query.limit && query.offset;
  const std::int64_t first = paged ? std::max<std::int64_t>(*query.offset, 0) : 0;
  const std::int64_t limit =
      paged && *query.limit > 0 ? *query.limit : std::numeric_limits<std::int64_t>::max();

  Page page;
  // Every match raises count; a rowid is recorded only from index `first` on, until the page holds
  // `limit` rowids.
  const auto take = [&](std::size_t entry) {
    if (page.count >= first && static_cast<std::int64_t>(page.rowids.size()) < limit) {
      page.rowids.push_back(entries_[entry].rowid);
    }
    ++page.count;
  };

  // With no text, every entry that passes the filter matches.
  if (needle.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (passes(entries_[i].flags, query.filter)) {
        take(i);
      }
    }
    return page;
  }

  // One pass over all the text. The segments are separated by NUL bytes, which the needle does
  // not hold, so a match never spans two attributes or two secrets. After a match the rest of
  // that secret is skipped.
  std::size_t entry = 0;
  std::size_t from = 0;
  for (;;) {
    // Hits arrive in ascending positions, so `entry` only ever moves forward.
    const std::size_t hit = findSubstring(text_, needle, from);
    if (hit == std::string_view::npos) {
      break;
    }
    // The owning entry is the first one whose text ends after the hit.
    while (textEnd(entry) <= hit) {
      ++entry;
    }
    if (passes(entries_[entry].flags, query.filter)) {
      take(entry);
    }
    // Resuming at the end of this entry's text counts each secret once, however many of its
    // segments match.
    from = textEnd(entry);
    ++entry;
  }
  return page;
}

std::optional<std::vector<std::int64_t>> SecretSearchIndex::rowidsOnDomain(
    std::string_view domain_key) {
  if (domain_key.find('\0') != std::string_view::npos || !ensureCurrent()) {
    return std::nullopt;
  }
  std::vector<std::int64_t> rowids;
  // An empty key matches nothing, but the index still answers.
  if (domain_key.empty()) {
    return rowids;
  }
  // The hash names the candidates; their URLs decide.
  const std::uint32_t hash = domainHash(domain_key);
  std::size_t entry = 0;
  for (std::size_t i = 0; i < domains_.size(); ++i) {
    if (domains_[i] != hash) {
      continue;
    }
    // Advances to the entry whose hash range holds index i.
    while (domainsEnd(entry) <= i) {
      ++entry;
    }
    if (urlListMatchesDomain(urlsOf(entry), domain_key)) {
      rowids.push_back(entries_[entry].rowid);
    }
    // Position i lies in this entry's range, so domainsEnd(entry) > i; the loop's ++i then lands
    // on the next entry's first hash.
    i = domainsEnd(entry) - 1;  // one look per secret
    ++entry;
  }
  // Entries are in name order, but callers get rowids in ascending order.
  std::sort(rowids.begin(), rowids.end());
  return rowids;
}

// An unreadable stamp makes the index answer nothing without touching its contents.
bool SecretSearchIndex::ensureCurrent() {
  const auto now = db_.changeStamp(Entity::Secrets);
  if (!now) {
    return false;
  }
  if (stamp_ && *stamp_ == *now) {
    return true;
  }
  return refresh();
}

bool SecretSearchIndex::readSecrets(std::string_view where, std::span<const Value> bindings,
                                    SourceWriter& writer) {
  // `where` is appended directly to kSelect, so it must begin with a space. The folded columns are
  // copied without folding them again.
  return db_.readRows(
      std::string(kSelect) + std::string(where), bindings, [&](const Statement& row) {
        writer.begin();
        const std::uint32_t name_size = writer.segment(row.columnTextView(2), false);
        const std::uint32_t urls_size = writer.segment(row.columnTextView(3), false);
        writer.segment(row.columnTextView(4), false);
        writer.segment(row.columnTextView(5), false);
        // A NULL column becomes nullopt, so flagsOf sets neither of its bits.
        const auto text = [&](int column) {
          return row.isNull(column) ? std::nullopt
                                    : std::optional<std::string_view>(row.columnTextView(column));
        };
        std::uint8_t flags =
            flagsOf(row.columnInt(6) != 0, row.columnInt(7) != 0, text(8), text(9));
        flags |= row.isNull(2) ? kNameAbsent : 0;
        writer.end(row.columnInt(0), row.columnInt(1), name_size, urls_size, flags);
      });
}

// The new buffers are filled before the old ones are replaced, because `sources` may view the
// current text_ and domains_.
void SecretSearchIndex::assign(const std::vector<Source>& sources, const KvDB::ChangeStamp& stamp) {
  // Summing the sizes first lets the buffer grow in a single allocation.
  std::size_t size = 0;
  for (const Source& source : sources) {
    size += source.text.size();
  }
  std::string text;
  text.reserve(size);
  std::vector<std::uint32_t> domains;
  std::vector<Entry> entries;
  entries.reserve(sources.size());
  for (const Source& source : sources) {
    entries.push_back(Entry{.rowid = source.rowid,
                            .secret_id = source.secret_id,
                            .text_begin = static_cast<std::uint32_t>(text.size()),
                            .name_size = source.name_size,
                            .urls_size = source.urls_size,
                            .domains_begin = static_cast<std::uint32_t>(domains.size()),
                            .flags = source.flags});
    text.append(source.text);
    domains.insert(domains.end(), source.domains.begin(), source.domains.end());
  }
  // Until these moves, text_ and domains_ still back any views in `sources`.
  text_ = std::move(text);
  domains_ = std::move(domains);
  entries_ = std::move(entries);
  stamp_ = stamp;
}

// With no stamp, the next query rebuilds.
void SecretSearchIndex::clear() {
  stamp_.reset();
  entries_.clear();
  text_.clear();
  domains_.clear();
}

// An entry's text runs up to the next entry's start; the last entry's text runs to the end of
// text_.
std::uint32_t SecretSearchIndex::textEnd(std::size_t entry) const {
  return entry + 1 < entries_.size() ? entries_[entry + 1].text_begin
                                     : static_cast<std::uint32_t>(text_.size());
}

std::uint32_t SecretSearchIndex::domainsEnd(std::size_t entry) const {
  return entry + 1 < entries_.size() ? entries_[entry + 1].domains_begin
                                     : static_cast<std::uint32_t>(domains_.size());
}

std::string_view SecretSearchIndex::textOf(std::size_t entry) const {
  return std::string_view(text_).substr(entries_[entry].text_begin,
                                        textEnd(entry) - entries_[entry].text_begin);
}

std::span<const std::uint32_t> SecretSearchIndex::domainsOf(std::size_t entry) const {
  return std::span<const std::uint32_t>(domains_).subspan(
      entries_[entry].domains_begin, domainsEnd(entry) - entries_[entry].domains_begin);
}

std::string_view SecretSearchIndex::urlsOf(std::size_t entry) const {
  const Entry& e = entries_[entry];
  // Skips the name and its NUL terminator.
  return std::string_view(text_).substr(e.text_begin + e.name_size + 1, e.urls_size);
}

}  // namespace store
