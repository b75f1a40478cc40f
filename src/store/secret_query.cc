/*
 * Answers the secret-list queries by turning a search text and a filter name into one store
 * Predicate, then reading the matching records in case-insensitive name order and wrapping them as
 * list entries plus a count. Selection maps the filter text, and an optional domain, to either an
 * attribute test or a URL-host test. searchSecrets first asks the SecretSearchIndex when one is
 * given, and falls back to the plain store query whenever the index call returns an empty
 * optional. listReply is the shared plain path: one fetch for the page and one count over the same
 * predicate without limit or offset.
 */
#include "store/secret_query.h"

#include <utility>
#include <vector>

#include "store/case_fold.h"
#include "store/secret_entries.h"
#include "store/setting_names.h"
#include "store/url_host.h"

namespace store {

namespace {

// Reply keys: the page's entries go under "secrets" and the number of all matches under "count".
constexpr std::string_view kSecretsKey = "secrets";
constexpr std::string_view kCountKey = "count";

constexpr std::string_view kDomainMatching = "domain_matching";

struct NamedFilter {
  std::string_view name;
  SecretFilter filter;
};
// Lookup is exact and case-sensitive, so "Favorites", "all" or any unlisted text finds no entry
// and leaves the filter at none.
constexpr NamedFilter kFilters[] = {
    {"favorites", SecretFilter::favorites},       {"enterprise", SecretFilter::enterprise},
    {"personal", SecretFilter::personal},         {"shared_by_me", SecretFilter::shared_by_me},
    {"shared_to_me", SecretFilter::shared_to_me}, {"not_shared", SecretFilter::not_shared},
};

// Values are compared as stored, so a secret classified "e" or "p" matches neither enterprise nor
// personal.
std::optional<Predicate> attributeTest(SecretFilter filter) {
  switch (filter) {
    case SecretFilter::none:
      return std::nullopt;
    case SecretFilter::favorites:
      return Predicate::equals("is_favorite", true);
    case SecretFilter::enterprise:
      return Predicate::equals("classification", "E");
    case SecretFilter::personal:
      return Predicate::equals("classification", "P");
    case SecretFilter::shared_by_me:
      return Predicate::equals("sharing_direction", "SHARED_BY_ME");
    case SecretFilter::shared_to_me:
      return Predicate::equals("sharing_direction", "SHARED_TO_ME");
    case SecretFilter::not_shared:
      return Predicate::equals("is_shared_to_users", false);
  }
  return std::nullopt;
}

// The four searched attributes, each containing `text` ignoring case, joined by OR.
Predicate searchPredicate(const std::string& text) {
  return Predicate::anyOf({
      Predicate::containsIgnoringCase("secret_name", text),
      Predicate::containsIgnoringCase("secret_urls", text),
      Predicate::containsIgnoringCase("secret_description", text),
      Predicate::containsIgnoringCase("tags", text),
  });
}

// The query's predicate: the search AND the filter (in that order), either alone, or none.
std::optional<Predicate> combined(std::optional<Predicate> search,
                                  std::optional<Predicate> filter) {
  // With both present they are ANDed, search first, filter second.
  if (search && filter) {
    return Predicate::allOf({std::move(*search), std::move(*filter)});
  }
  // Otherwise whichever one exists is returned; nullopt means no condition at all, so every record
  // matches.
  return search ? std::move(search) : std::move(filter);
}

// Built once on first use and shared by reference by every sorted fetch. The name is the only sort
// key, so records with equal folded names keep the order the store returns them in.
const std::vector<SortDescriptor>& nameOrder() {
  static const std::vector<SortDescriptor> order = {
      {.attribute = "secret_name",
       .order = SortDescriptor::Order::ascending,
       .comparison = SortDescriptor::Comparison::ignoringCase}};
  return order;
}

}  // namespace

// What a list selects besides its search text.
struct SecretQuery::Selection {
  SecretFilter filter = SecretFilter::none;
  // Set for "domain_matching" with a domain.
  std::optional<std::string> domain;

  // "domain_matching" is checked before the named filters; without a domain, selection.domain
  // stays empty and no condition is added. The loop has no break, but the names are distinct, so
  // at most one entry matches.
  static Selection of(const std::optional<std::string>& filter,
                      const std::optional<std::string>& domain) {
    Selection selection;
    if (!filter) {
      return selection;
    }
    if (*filter == kDomainMatching) {
      selection.domain = domain;
      return selection;
    }
    for (const NamedFilter& named : kFilters) {
      if (*filter == named.name) {
        selection.filter = named.filter;
      }
    }
    return selection;
  }

  // A domain selects by the hosts in the stored URL list, never by a substring of its text.
  std::optional<Predicate> predicate() const {
    if (domain) {
      return Predicate::hasUrlOnDomain("secret_urls", *domain);
    }
    return attributeTest(filter);
  }
};

std::optional<Predicate> SecretQuery::filterPredicate(const std::optional<std::string>& filter,
                                                      const std::optional<std::string>& domain) {
  return Selection::of(filter, domain).predicate();
}

std::optional<util::Json> SecretQuery::searchSecrets(const std::optional<std::string>& search,
                                                     const std::optional<std::string>& filter,
                                                     const std::optional<std::string>& domain,
                                                     std::optional<std::int64_t> page) {
  if (!dataLoaded()) {
    return std::nullopt;
  }
  // An empty string is treated like an absent search, so "" lists everything the filter allows.
  const std::optional<std::string> text =
      search && !search->empty() ? search : std::optional<std::string>();
  const Selection selection = Selection::of(filter, domain);

  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  // pageSize() is at least 1, so the division below cannot fail. Example: size 50, page 2 gives
  // limit 50 and offset 100; page -3 is clamped to 0, giving offset 0.
  if (page) {
    const std::int64_t size = pageSize();
    const std::int64_t number = std::max<std::int64_t>(*page, 0);
    // Keeps number * size from overflowing: with size 50, page INT64_MAX is far above INT64_MAX /
    // 50, so the reply is nothing rather than a wrapped offset.
    if (number > INT64_MAX / size) {
      return std::nullopt;  // past any list
    }
    limit = size;
    offset = number * size;
  }

  if (index_ != nullptr) {
    if (selection.domain) {
      // The index names the few secrets on the domain; the store applies the search and the
      // paging to just those.
      if (auto rowids = index_->rowidsOnDomain(domainKey(*selection.domain))) {
        // An empty rowid list means no secret is on that domain. An absent answer skips this
        // branch and reaches the plain query at the end.
        if (rowids->empty()) {
          return std::nullopt;
        }
        // rowidIn confines the store to the index's rowids; listReply then applies the search,
        // sorts, pages and counts within that set.
        return listReply<Secrets>(
            combined(text ? std::optional(searchPredicate(*text)) : std::nullopt,
                     Predicate::rowidIn(std::move(*rowids))),
            limit, offset);
      }
    } else {
      // The index receives the text already folded by foldCase, with an empty string meaning no
      // search, and applies the filter, limit and offset itself, returning the page's rowids and
      // the total count.
      SecretSearchIndex::Query query{.folded_text = text ? foldCase(*text) : std::string(),
                                     .filter = selection.filter,
                                     .limit = limit,
                                     .offset = offset};
      if (auto found = index_->search(query)) {
        if (found->rowids.empty()) {
          return std::nullopt;
        }
        // The store is read only for the page's rowids, re-sorted by name; the count comes from
        // the index, not from a second store read.
        auto records = db_.fetchRecords<Secrets>(
            {.predicate = Predicate::rowidIn(std::move(found->rowids)), .sort = nameOrder()});
        if (!records || records->empty()) {
          return std::nullopt;
        }
        util::Json entries = util::Json::array();
        for (const Secrets& record : *records) {
          entries.push_back(secretListEntry(record));
        }
        return util::Json{{kSecretsKey, std::move(entries)}, {kCountKey, found->count}};
      }
    }
  }
  // Plain path, used without an index and whenever an index call gave no answer.
  return listReply<Secrets>(
      combined(text ? std::optional(searchPredicate(*text)) : std::nullopt, selection.predicate()),
      limit, offset);
}

std::optional<util::Json> SecretQuery::searchFolderSecrets(
    const std::optional<std::string>& search, const std::optional<std::string>& filter,
    const std::optional<std::string>& domain) {
  if (!dataLoaded()) {
    return std::nullopt;
  }
  // Same search and filter rules as searchSecrets, but always through the store, with no limit or
  // offset, so the whole matching folder list comes back.
  const bool has_text = search && !search->empty();
  return listReply<FolderSecrets>(
      combined(has_text ? std::optional(searchPredicate(*search)) : std::nullopt,
               filterPredicate(filter, domain)),
      std::nullopt, std::nullopt);
}

util::Json SecretQuery::secretsForDomain(std::string_view domain) {
  util::Json entries = util::Json::array();
  if (!dataLoaded()) {
    return entries;
  }
  std::optional<std::vector<Secrets>> records;
  // An empty rowid list returns the empty array without reading the store; a null index or absent
  // answer falls back to the host test over the store.
  if (auto rowids = index_ != nullptr ? index_->rowidsOnDomain(domainKey(domain)) : std::nullopt) {
    if (rowids->empty()) {
      return entries;
    }
    records = db_.fetchRecords<Secrets>({.predicate = Predicate::rowidIn(std::move(*rowids))});
  } else {
    records = db_.fetchRecords<Secrets>(
        {.predicate = Predicate::hasUrlOnDomain("secret_urls", std::string(domain))});
  }
  // A failed fetch leaves records empty, so the caller gets an empty array, the same as no match.
  if (records) {
    for (const Secrets& record : *records) {
      entries.push_back(domainEntry(record));
    }
  }
  return entries;
}

std::int64_t SecretQuery::pageSize() {
  const auto text = db_.getSetting(setting_names::kSecretsPerPage);
  // Example: "25" gives 25, while "0", "1001", "abc" or a missing setting give kDefaultPageSize.
  const auto size = text ? parseDecimalInteger(*text) : std::nullopt;
  return size && *size >= 1 && *size <= kMaxPageSize ? *size : kDefaultPageSize;
}

bool SecretQuery::dataLoaded() {
  // Only the setting's presence counts; its value is never read.
  return db_.getSetting(setting_names::kDataLoaded).has_value();
}

template <class Record>
std::optional<util::Json> SecretQuery::listReply(const std::optional<Predicate>& predicate,
                                                 std::optional<std::int64_t> limit,
                                                 std::optional<std::int64_t> offset) {
  auto records = db_.fetchRecords<Record>(
      {.predicate = predicate, .limit = limit, .offset = offset, .sort = nameOrder()});
  // An empty page yields nothing even when matches exist: 160 matches at size 50 with page 4 means
  // offset 200, so no reply.
  if (!records || records->empty()) {
    return std::nullopt;
  }
  util::Json entries = util::Json::array();
  for (const Record& record : *records) {
    entries.push_back(secretListEntry(record));
  }
  // The count reuses the predicate without limit or offset, so it is the total of all matches, not
  // the page length.
  const std::int64_t count = db_.countRecords(RecordTraits<Record>::kEntity, predicate);
  return util::Json{{kSecretsKey, std::move(entries)}, {kCountKey, count}};
}

}  // namespace store
