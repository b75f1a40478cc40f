/*
 * Turns a tree of conditions into one SQL WHERE fragment plus the values to bind, in placeholder
 * order. The factory functions build nodes, and `toSql` walks the tree through `appendSql`, with
 * every node appending to one shared `Sql`. The first error stops all later appending, and `toSql`
 * then empties the text and bindings so that only `error` remains. Values only ever go into
 * `bindings`; the text gets `?` placeholders, quoted column names and fixed SQL. Substring and
 * domain tests also set `reads_every_row`.
 */
#include "store/predicate.h"

#include <charconv>
#include <utility>

#include "store/case_fold.h"
#include "store/url_host.h"

namespace store {

namespace {

// As a WHERE term "0" is false, so a value of the wrong kind gives a clause that matches no row,
// binds nothing, and is not an error.
constexpr std::string_view kMatchesNothing = "0";

// The expression that case-insensitive tests compare: the folded column when the attribute has
// one, else the column folded per row.
std::string foldedExpression(const Attribute& attribute) {
  // A shadowed attribute has a stored folded column, so the comparison reads it as it is instead
  // of calling the fold function on every row.
  if (attribute.folding == Folding::shadowed) {
    return quoteIdentifier(attribute.foldedColumn());
  }
  return "keyrona_fold(" + quoteIdentifier(attribute.name) + ")";
}

}  // namespace

// Doubles each embedded double quote and wraps the result, e.g. a"b becomes "a""b", so no name can
// end the identifier early.
std::string quoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    quoted.push_back(c);
    if (c == '"') {
      quoted.push_back('"');
    }
  }
  quoted.push_back('"');
  return quoted;
}

// Leading zeros are accepted ("0042" gives 42). A value beyond 64 bits makes from_chars report out
// of range, so "9223372036854775808" gives nothing.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
  // One leading minus is set aside before the digit check, so "", "-", "+5", " 5" and "--5" all
  // fail here.
  std::string_view digits = text.substr(text.starts_with('-') ? 1 : 0);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

Predicate::Predicate(Kind kind, std::string attribute, Value value, std::vector<Predicate> terms)
    : kind_(kind),
      attribute_(std::move(attribute)),
      value_(std::move(value)),
      terms_(std::move(terms)) {}

Predicate Predicate::equals(std::string attribute, Value value) {
  return Predicate(Kind::equals, std::move(attribute), std::move(value), {});
}

Predicate Predicate::equalsIgnoringCase(std::string attribute, std::string text) {
  return Predicate(Kind::equalsIgnoringCase, std::move(attribute), std::move(text), {});
}

Predicate Predicate::containsIgnoringCase(std::string attribute, std::string text) {
  return Predicate(Kind::containsIgnoringCase, std::move(attribute), std::move(text), {});
}

Predicate Predicate::hasUrlOnDomain(std::string attribute, std::string domain) {
  return Predicate(Kind::hasUrlOnDomain, std::move(attribute), std::move(domain), {});
}

// Builds JSON array text: rowids {3, 7} give "[3,7]". The size test puts a comma before every id
// except the first. No rowids give "[]", from which json_each yields no rows, so the test matches
// nothing.
Predicate Predicate::rowidIn(std::vector<std::int64_t> rowids) {
  std::string list = "[";
  for (const std::int64_t rowid : rowids) {
    if (list.size() > 1) {
      list += ',';
    }
    list += std::to_string(rowid);
  }
  list += "]";
  return Predicate(Kind::rowidIn, {}, std::move(list), {});
}

Predicate Predicate::allOf(std::vector<Predicate> terms) {
  return Predicate(Kind::allOf, {}, {}, std::move(terms));
}

Predicate Predicate::anyOf(std::vector<Predicate> terms) {
  return Predicate(Kind::anyOf, {}, {}, std::move(terms));
}

// Clearing on failure means a caller never receives half-built SQL with a binding list that does
// not match it.
Predicate::Sql Predicate::toSql(const EntitySchema& schema) const {
  Sql sql;
  appendSql(schema, sql);
  if (!sql.ok()) {
    sql.text.clear();
    sql.bindings.clear();
  }
  return sql;
}

void Predicate::appendSql(const EntitySchema& schema, Sql& sql) const {
  // Once an earlier term has set an error, later terms add nothing.
  if (!sql.ok()) {
    return;
  }
  if (kind_ == Kind::allOf || kind_ == Kind::anyOf) {
    // The empty cases give the identity of each operator: "1" (true) for allOf and "0" (false) for
    // anyOf.
    if (terms_.empty()) {
      sql.text += kind_ == Kind::allOf ? "1" : "0";
      return;
    }
    // The parentheses keep a nested group together: allOf{a, anyOf{b, c}} gives (a AND (b OR c))
    // and not a AND b OR c.
    sql.text += '(';
    for (std::size_t i = 0; i < terms_.size(); ++i) {
      if (i > 0) {
        sql.text += kind_ == Kind::allOf ? " AND " : " OR ";
      }
      terms_[i].appendSql(schema, sql);
    }
    sql.text += ')';
    return;
  }

  if (kind_ == Kind::rowidIn) {
    // The positions travel as one bound JSON array, whatever their number.
    sql.text += "rowid IN (SELECT value FROM json_each(?))";
    sql.bindings.push_back(value_);
    return;
  }

  // An attribute name that is not in the schema is the caller's error, not a clause that matches
  // nothing.
  const auto index = schema.indexOf(attribute_);
  if (!index) {
    sql.error = "no attribute " + attribute_ + " in " + schema.name();
    return;
  }
  const Attribute& attribute = schema.attributes()[*index];
  const std::string column = quoteIdentifier(attribute.name);

  if (kind_ == Kind::hasUrlOnDomain) {
    const auto* domain = std::get_if<std::string>(&value_);
    if (attribute.type != AttributeType::string || domain == nullptr) {
      sql.error = "domain test on non-text attribute " + attribute_;
      return;
    }
    // The folded text, as the search index reads it; hosts are folded again once parsed.
    const std::string list =
        attribute.folding == Folding::shadowed ? quoteIdentifier(attribute.foldedColumn()) : column;
    sql.text += "keyrona_url_on_domain(" + list + ", ?)";
    sql.bindings.emplace_back(domainKey(*domain));
    sql.reads_every_row = true;
    return;
  }

  if (kind_ == Kind::equalsIgnoringCase || kind_ == Kind::containsIgnoringCase) {
    const auto* text = std::get_if<std::string>(&value_);
    if (attribute.type != AttributeType::string || text == nullptr) {
      sql.error = "case-insensitive test on non-text attribute " + attribute_;
      return;
    }
    if (kind_ == Kind::equalsIgnoringCase) {
      sql.text += foldedExpression(attribute) + " = ?";
    } else {
      // instr() is a plain substring test: no wildcard or escape characters to worry about.
      sql.text += "instr(" + foldedExpression(attribute) + ", ?) > 0";
      sql.reads_every_row = true;
    }
    // Both sides are folded, so the text "FINANCE" matches a stored "Finance" or "finance team".
    sql.bindings.emplace_back(foldCase(*text));
    return;
  }

  // Equality, in the attribute's own kind.
  if (std::holds_alternative<std::monostate>(value_)) {
    // SQL "= NULL" is never true, so an absent value becomes IS NULL and binds nothing.
    sql.text += column + " IS NULL";
    return;
  }
  switch (attribute.type) {
    case AttributeType::string:
      if (const auto* text = std::get_if<std::string>(&value_)) {
        sql.bindings.emplace_back(*text);
      } else if (const auto* number = std::get_if<std::int64_t>(&value_)) {
        // A number compared with a text attribute binds its decimal text: 42 is compared as "42".
        sql.bindings.emplace_back(std::to_string(*number));
      } else {
        // Any other value kind against a text attribute, such as a flag, matches nothing.
        sql.text += kMatchesNothing;
        return;
      }
      break;
    case AttributeType::int64:
    case AttributeType::int16:
    case AttributeType::boolean:
      if (const auto* number = std::get_if<std::int64_t>(&value_)) {
        sql.bindings.emplace_back(*number);
      } else if (const auto* flag = std::get_if<bool>(&value_)) {
        // Flags are compared as 0 or 1.
        sql.bindings.emplace_back(std::int64_t{*flag ? 1 : 0});
      } else if (const auto* text = std::get_if<std::string>(&value_)) {
        // Text is parsed to a number: "0042" binds 42. Text such as "x", "" or "1 OR 1=1" appends
        // kMatchesNothing instead.
        const auto parsed = parseDecimalInteger(*text);
        if (!parsed) {
          sql.text += kMatchesNothing;
          return;
        }
        sql.bindings.emplace_back(*parsed);
      } else {
        sql.text += kMatchesNothing;
        return;
      }
      break;
    case AttributeType::json:
      // A JSON attribute has no equality comparison, so this is a caller error.
      sql.error = "equality test on JSON attribute " + attribute_;
      return;
  }
  // This point is reached only after exactly one binding was pushed, so the single placeholder
  // lines up with it.
  sql.text += column + " = ?";
}

}  // namespace store
