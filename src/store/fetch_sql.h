#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/entity.h"
#include "store/predicate.h"
#include "store/value.h"
#include "util/result.h"

namespace store {

struct SortDescriptor {
  enum class Order { ascending, descending };
  // ignoringCase compares folded text (see foldCase), not locale rules.
  enum class Comparison { exact, ignoringCase };

  std::string attribute{};
  Order order = Order::ascending;
  Comparison comparison = Comparison::exact;
};

struct FetchRequest {
  std::optional<Predicate> predicate{};
  // Paging applies only when both are given; either one alone is ignored and every match is
  // returned. A limit of 0 or less means no limit; a negative offset counts as 0.
  std::optional<std::int64_t> limit{};
  std::optional<std::int64_t> offset{};
  // Records that compare equal keep store order (the order they were inserted in).
  std::vector<SortDescriptor> sort{};
};

// One SELECT for a fetch request: the entity's attribute columns in attribute order, and the
// values for its parameters 1..n.
struct FetchSql {
  std::string text;
  std::vector<Value> bindings;
};

// The query that answers `request` on the entity of `schema`. Fails with the reason when the
// predicate does not fit the entity or a sort key is not a sortable attribute of it.
util::Result<FetchSql> fetchSql(const EntitySchema& schema, const FetchRequest& request);

}  // namespace store
