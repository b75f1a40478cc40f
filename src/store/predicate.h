#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/entity.h"
#include "store/value.h"

namespace store {

// A condition on the records of one entity, built from attribute names and values and turned
// into SQL whose values are all bound parameters: no value, whatever it holds (quotes, `%`, `_`,
// `\`), is ever part of the SQL text, and each matches only itself.
//
// Values are compared in the attribute's own kind. Text compared with a number attribute must be
// a decimal integer ("-12", "0042"), else the comparison matches nothing; a number compared with
// a text attribute compares its decimal text. Case-insensitive comparisons use full Unicode case
// folding (see foldCase).
class Predicate {
 public:
  // `attribute` == `value`; an absent value matches records whose attribute is absent.
  static Predicate equals(std::string attribute, Value value);
  // Text `attribute` equals `text` ignoring case.
  static Predicate equalsIgnoringCase(std::string attribute, std::string text);
  // Text `attribute` contains `text` ignoring case. Empty text is contained in every present
  // value; an absent value contains nothing.
  static Predicate containsIgnoringCase(std::string attribute, std::string text);
  // One of the URLs in text `attribute` (a URL list, {"urls": [...]}) is on `domain` or below
  // it: see hostMatchesDomain. A domain that names no host matches nothing.
  static Predicate hasUrlOnDomain(std::string attribute, std::string domain);
  // The record is one of those stored at `rowids` (store positions; see SecretSearchIndex).
  static Predicate rowidIn(std::vector<std::int64_t> rowids);
  // All of `terms` hold (true when there are none).
  static Predicate allOf(std::vector<Predicate> terms);
  // At least one of `terms` holds (false when there are none).
  static Predicate anyOf(std::vector<Predicate> terms);

  // SQL for a WHERE clause of `schema`'s table, with the values to bind in order. Fails, with
  // `error` saying why, when an attribute is not one of the entity's or the comparison does not
  // fit the attribute's kind: that is a fault of the caller, not of the data.
  struct Sql {
    std::string text;
    std::vector<Value> bindings;
    std::string error;
    // Some test needs every row's text (a substring test no index can answer).
    bool reads_every_row = false;
    bool ok() const { return error.empty(); }
  };
  Sql toSql(const EntitySchema& schema) const;

 private:
  enum class Kind {
    equals,
    equalsIgnoringCase,
    containsIgnoringCase,
    hasUrlOnDomain,
    rowidIn,
    allOf,
    anyOf
  };
  Predicate(Kind kind, std::string attribute, Value value, std::vector<Predicate> terms);
  void appendSql(const EntitySchema& schema, Sql& sql) const;

  Kind kind_;
  std::string attribute_;
  Value value_;
  std::vector<Predicate> terms_;
};

// Double-quoted SQL identifier for `name`.
std::string quoteIdentifier(std::string_view name);

// The decimal integer written in `text` (optional '-', then digits, within 64 bits), or nothing.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

}  // namespace store
