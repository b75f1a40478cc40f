#include "store/fetch_sql.h"

#include <string_view>
#include <utility>

namespace store {

namespace {

// The attribute columns of `schema`, each after `qualifier` ("" or "alias.").
std::string selectList(const EntitySchema& schema, std::string_view qualifier) {
  std::string list;
  for (const Attribute& attribute : schema.attributes()) {
    if (!list.empty()) {
      list += ", ";
    }
    list += std::string(qualifier) + quoteIdentifier(attribute.name);
  }
  return list;
}

}  // namespace

util::Result<FetchSql> fetchSql(const EntitySchema& schema, const FetchRequest& request) {
  using Fetch = util::Result<FetchSql>;
  const std::string table = quoteIdentifier(schema.name());

  Predicate::Sql where;
  if (request.predicate) {
    where = request.predicate->toSql(schema);
    if (!where.ok()) {
      return Fetch::failure(where.error);
    }
  }

  // Sort keys as expressions, each with its direction; store order breaks ties.
  std::vector<std::pair<std::string, std::string_view>> keys;
  for (const SortDescriptor& sort : request.sort) {
    const auto index = schema.indexOf(sort.attribute);
    if (!index) {
      return Fetch::failure("no attribute " + sort.attribute + " in " + schema.name());
    }
    const Attribute& attribute = schema.attributes()[*index];
    if (attribute.type == AttributeType::json) {
      return Fetch::failure("cannot sort by " + sort.attribute);
    }
    std::string key;
    if (sort.comparison == SortDescriptor::Comparison::ignoringCase &&
        attribute.type == AttributeType::string) {
      key = attribute.folding == Folding::shadowed
                ? quoteIdentifier(attribute.foldedColumn())
                : "keyrona_fold(" + quoteIdentifier(attribute.name) + ")";
    } else {
      key = quoteIdentifier(attribute.name);
    }
    keys.emplace_back(std::move(key),
                      sort.order == SortDescriptor::Order::ascending ? " ASC" : " DESC");
  }
  keys.emplace_back("rowid", " ASC");

  const bool paged = request.limit && request.offset;
  FetchSql fetch;
  fetch.bindings = std::move(where.bindings);
  if (paged) {
    fetch.bindings.emplace_back(*request.limit > 0 ? *request.limit : std::int64_t{-1});
    fetch.bindings.emplace_back(*request.offset > 0 ? *request.offset : std::int64_t{0});
  }
  const std::string where_clause = where.text.empty() ? "" : " WHERE " + where.text;
  const std::string limit_clause = paged ? " LIMIT ? OFFSET ?" : "";

  if (!where.reads_every_row) {
    // Equality tests and plain listings: SQLite may walk an index in the wanted order.
    std::string order;
    for (const auto& [key, direction] : keys) {
      order += (order.empty() ? "" : ", ") + key + std::string(direction);
    }
    fetch.text = "SELECT " + selectList(schema, "") + " FROM " + table + where_clause +
                 " ORDER BY " + order + limit_clause;
  } else {
    // A substring test reads every row anyway. Walking the name index instead would fetch rows
    // from the table in index order, which costs several times a plain pass when the matches
    // sort late. So: one pass that keeps only the sort keys of the wanted page, then the page's
    // records by rowid (a unary + keeps SQLite from ordering by an index).
    std::string page_keys;
    std::string inner_order;
    std::string outer_order;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string name = "k" + std::to_string(i);
      page_keys += (i == 0 ? "" : ", ") + keys[i].first + " AS " + name;
      inner_order += (i == 0 ? "+" : ", +") + keys[i].first + std::string(keys[i].second);
      outer_order += (i == 0 ? "page." : ", page.") + name + std::string(keys[i].second);
    }
    fetch.text = "SELECT " + selectList(schema, "record.") + " FROM (SELECT " + page_keys +
                 " FROM " + table + where_clause + " ORDER BY " + inner_order + limit_clause +
                 ") AS page JOIN " + table + " AS record ON record.rowid = page.k" +
                 std::to_string(keys.size() - 1) + " ORDER BY " + outer_order;
  }
  return fetch;
}

}  // namespace store
