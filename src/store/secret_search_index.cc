#include "store/secret_search_index.h"

#include <algorithm>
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

enum Flag : std::uint8_t {
  kFavorite = 1U << 0U,
  kSharedToUsers = 1U << 1U,
  kEnterprise = 1U << 2U,
  kPersonal = 1U << 3U,
  kSharedByMe = 1U << 4U,
  kSharedToMe = 1U << 5U,
};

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
  return false;
}

bool isIpLiteral(std::string_view host) {
  return host.starts_with('[') ||
         (!host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos);
}

// The first eight bytes of `text` as a big-endian number, zero-padded: numbers compare as the
// texts' beginnings do.
std::uint64_t prefixOf(std::string_view text) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix = (prefix << 8U) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
  }
  return prefix;
}

template <class T>
bool listOrder(const T& a, const T& b, std::string_view a_name, std::string_view b_name) {
  // As the store orders by the folded name: absent names first, then bytes, then store order.
  if (a.name_absent != b.name_absent) {
    return a.name_absent;
  }
  if (const int c = a_name.compare(b_name); c != 0) {
    return c < 0;
  }
  return a.rowid < b.rowid;
}

}  // namespace

bool SecretSearchIndex::refresh() {
  const auto stamp = db_.changeStamp(Entity::Secrets);
  std::string buffer;
  std::vector<Source> sources;
  std::vector<Host> hosts;
  std::string hosts_text;
  if (!stamp || !readSecrets("", {}, buffer, sources, hosts, hosts_text)) {
    stamp_.reset();
    entries_.clear();
    text_.clear();
    hosts_.clear();
    hosts_text_.clear();
    return false;
  }
  hosts_ = std::move(hosts);
  hosts_text_ = std::move(hosts_text);
  std::sort(hosts_.begin(), hosts_.end(),
            [this](const Host& a, const Host& b) { return hostBefore(a, b); });
  std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
    return listOrder(a, b, a.text.substr(0, a.name_size), b.text.substr(0, b.name_size));
  });
  assign(sources);
  stamp_ = stamp;
  return true;
}

void SecretSearchIndex::secretsChanged(std::span<const std::int64_t> secret_ids) {
  const auto now = db_.changeStamp(Entity::Secrets);
  if (!now || !stamp_ || now->opening != stamp_->opening ||
      now->file_version != stamp_->file_version || now->writes <= stamp_->writes ||
      now->writes - stamp_->writes > secret_ids.size()) {
    stamp_.reset();  // other writes too: the next query rebuilds
    return;
  }

  std::string ids = "[";
  for (const std::int64_t id : secret_ids) {
    ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
  }
  ids += "]";
  const Value bindings[] = {ids};
  std::string buffer;
  std::vector<Source> fresh;
  std::vector<Host> fresh_hosts;
  if (!readSecrets(R"( WHERE "secretId" IN (SELECT value FROM json_each(?)))", bindings, buffer,
                   fresh, fresh_hosts, hosts_text_)) {
    stamp_.reset();
    return;
  }
  std::sort(fresh.begin(), fresh.end(), [](const Source& a, const Source& b) {
    return listOrder(a, b, a.text.substr(0, a.name_size), b.text.substr(0, b.name_size));
  });

  const std::unordered_set<std::int64_t> changed(secret_ids.begin(), secret_ids.end());
  std::unordered_set<std::int64_t> dropped_rowids;
  std::vector<Source> kept;
  kept.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    if (changed.contains(entry.secret_id)) {
      dropped_rowids.insert(entry.rowid);
      continue;
    }
    kept.push_back(Source{
        .rowid = entry.rowid,
        .secret_id = entry.secret_id,
        .text = std::string_view(text_).substr(entry.text_begin, textEnd(i) - entry.text_begin),
        .name_size = entry.name_size,
        .flags = entry.flags,
        .name_absent = entry.name_absent});
  }
  std::vector<Source> merged;
  merged.reserve(kept.size() + fresh.size());
  std::merge(kept.begin(), kept.end(), fresh.begin(), fresh.end(), std::back_inserter(merged),
             [](const Source& a, const Source& b) {
               return listOrder(a, b, a.text.substr(0, a.name_size), b.text.substr(0, b.name_size));
             });
  // `merged` views text_ and `buffer`; assign builds the new text before replacing text_.
  assign(merged);

  std::erase_if(hosts_, [&](const Host& host) { return dropped_rowids.contains(host.rowid); });
  const auto before = [this](const Host& a, const Host& b) { return hostBefore(a, b); };
  std::sort(fresh_hosts.begin(), fresh_hosts.end(), before);
  std::vector<Host> hosts;
  hosts.reserve(hosts_.size() + fresh_hosts.size());
  std::merge(hosts_.begin(), hosts_.end(), fresh_hosts.begin(), fresh_hosts.end(),
             std::back_inserter(hosts), before);
  hosts_ = std::move(hosts);
  stamp_ = now;
}

std::optional<SecretSearchIndex::Page> SecretSearchIndex::search(const Query& query) {
  const std::string_view needle = query.folded_text;
  if (needle.find('\0') != std::string_view::npos || !ensureCurrent()) {
    return std::nullopt;
  }
  const bool paged = query.limit && query.offset;
  const std::int64_t first = paged ? std::max<std::int64_t>(*query.offset, 0) : 0;
  const std::int64_t limit =
      paged && *query.limit > 0 ? *query.limit : std::numeric_limits<std::int64_t>::max();

  Page page;
  const auto take = [&](std::size_t entry) {
    if (page.count >= first && static_cast<std::int64_t>(page.rowids.size()) < limit) {
      page.rowids.push_back(entries_[entry].rowid);
    }
    ++page.count;
  };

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
    const std::size_t hit = findSubstring(text_, needle, from);
    if (hit == std::string_view::npos) {
      break;
    }
    while (textEnd(entry) <= hit) {
      ++entry;
    }
    if (passes(entries_[entry].flags, query.filter)) {
      take(entry);
    }
    from = textEnd(entry);
    ++entry;
  }
  return page;
}

std::optional<std::vector<std::int64_t>> SecretSearchIndex::rowidsOnDomain(
    std::string_view domain_key) {
  if (!ensureCurrent()) {
    return std::nullopt;
  }
  std::vector<std::int64_t> rowids;
  if (domain_key.empty()) {
    return rowids;
  }
  const std::string reversed(domain_key.rbegin(), domain_key.rend());
  const std::uint64_t prefix = prefixOf(reversed);
  auto it = std::lower_bound(hosts_.begin(), hosts_.end(), reversed,
                             [this, prefix](const Host& host, const std::string& key) {
                               if (host.prefix != prefix) {
                                 return host.prefix < prefix;
                               }
                               return hostText(host) < key;
                             });
  for (; it != hosts_.end(); ++it) {
    const std::string_view host = hostText(*it);
    if (!host.starts_with(reversed)) {
      break;
    }
    // Reversed, "below the domain" means: the domain, then a dot.
    if (host.size() == reversed.size() || (host[reversed.size()] == '.' && !it->ip_literal)) {
      rowids.push_back(it->rowid);
    }
  }
  std::sort(rowids.begin(), rowids.end());
  rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
  return rowids;
}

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
                                    std::string& text, std::vector<Source>& sources,
                                    std::vector<Host>& hosts, std::string& hosts_text) {
  // Offsets first: `text` grows while rows are read.
  struct Pending {
    std::int64_t rowid;
    std::int64_t secret_id;
    std::size_t begin;
    std::size_t end;
    std::uint32_t name_size;
    std::uint8_t flags;
    bool name_absent;
  };
  std::vector<Pending> pending;
  bool too_large = false;
  const bool read =
      db_.readRows(std::string(kSelect) + std::string(where), bindings, [&](const Statement& row) {
        Pending entry{.rowid = row.columnInt(0),
                      .secret_id = row.columnInt(1),
                      .begin = text.size(),
                      .end = 0,
                      .name_size = 0,
                      .flags = 0,
                      .name_absent = row.isNull(2)};
        for (int column = 2; column <= 5; ++column) {
          const std::string_view segment = row.columnTextView(column);
          if (column == 2) {
            entry.name_size = static_cast<std::uint32_t>(segment.size());
          }
          text.append(segment);
          text.push_back('\0');
        }
        entry.end = text.size();
        too_large = too_large || text.size() > std::numeric_limits<std::uint32_t>::max();

        if (row.columnInt(6) != 0) {
          entry.flags |= kFavorite;
        }
        if (row.columnInt(7) != 0) {
          entry.flags |= kSharedToUsers;
        }
        if (!row.isNull(8)) {
          const std::string_view classification = row.columnTextView(8);
          entry.flags |= classification == "E" ? kEnterprise : 0;
          entry.flags |= classification == "P" ? kPersonal : 0;
        }
        if (!row.isNull(9)) {
          const std::string_view direction = row.columnTextView(9);
          entry.flags |= direction == "SHARED_BY_ME" ? kSharedByMe : 0;
          entry.flags |= direction == "SHARED_TO_ME" ? kSharedToMe : 0;
        }

        if (!row.isNull(3)) {
          if (const auto urls = urlsOfUrlList(row.columnTextView(3))) {
            for (const std::string& url : *urls) {
              // The text is folded already, but an escape in it (\u0041) may not be.
              const std::string host = foldCase(urlHost(url));
              if (host.empty()) {
                continue;
              }
              const std::string reversed(host.rbegin(), host.rend());
              hosts.push_back(Host{.prefix = prefixOf(reversed),
                                   .begin = static_cast<std::uint32_t>(hosts_text.size()),
                                   .size = static_cast<std::uint32_t>(host.size()),
                                   .rowid = entry.rowid,
                                   .ip_literal = isIpLiteral(host)});
              hosts_text.append(reversed);
            }
          }
        }
        too_large = too_large || hosts_text.size() > std::numeric_limits<std::uint32_t>::max();
        pending.push_back(entry);
      });
  if (!read || too_large) {
    return false;
  }
  sources.reserve(sources.size() + pending.size());
  const std::string_view all(text);
  for (const Pending& entry : pending) {
    sources.push_back(Source{.rowid = entry.rowid,
                             .secret_id = entry.secret_id,
                             .text = all.substr(entry.begin, entry.end - entry.begin),
                             .name_size = entry.name_size,
                             .flags = entry.flags,
                             .name_absent = entry.name_absent});
  }
  return true;
}

void SecretSearchIndex::assign(const std::vector<Source>& sources) {
  std::size_t size = 0;
  for (const Source& source : sources) {
    size += source.text.size();
  }
  std::string text;
  text.reserve(size);
  std::vector<Entry> entries;
  entries.reserve(sources.size());
  for (const Source& source : sources) {
    entries.push_back(Entry{.rowid = source.rowid,
                            .secret_id = source.secret_id,
                            .text_begin = static_cast<std::uint32_t>(text.size()),
                            .name_size = source.name_size,
                            .flags = source.flags,
                            .name_absent = source.name_absent});
    text.append(source.text);
  }
  text_ = std::move(text);
  entries_ = std::move(entries);
}

bool SecretSearchIndex::hostBefore(const Host& a, const Host& b) const {
  if (a.prefix != b.prefix) {
    return a.prefix < b.prefix;
  }
  const int c = hostText(a).compare(hostText(b));
  return c != 0 ? c < 0 : a.rowid < b.rowid;
}

std::uint32_t SecretSearchIndex::textEnd(std::size_t entry) const {
  return entry + 1 < entries_.size() ? entries_[entry + 1].text_begin
                                     : static_cast<std::uint32_t>(text_.size());
}

std::string_view SecretSearchIndex::hostText(const Host& host) const {
  return std::string_view(hosts_text_).substr(host.begin, host.size);
}

}  // namespace store
