/*
 * Declares plain record structs for seven entities and, for each one, a compile-time tuple of
 * `Field` descriptors (column name, member pointer, folding) reached through `RecordTraits`. Three
 * generic functions walk that tuple with `std::apply`. `attributesOf` derives the schema's
 * `Attribute` list from the members' C++ types, `rowFromRecord` turns a record into a `Row` of
 * `Value`s, and `recordFromRow` reverses that. Because all three walk the same tuple, schema
 * order, row order and column order are the same, and a new member is stored only once a `field`
 * entry names it. `Secrets` and `FolderSecrets` share one member set and one field list, and
 * differ only in their entity.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/entity.h"
#include "store/value.h"
#include "util/check.h"
#include "util/json.h"

namespace store {

// Record types of the seven entities. Members carry the attribute names exactly as the rest of
// the system spells them (they are also the column names). Text attributes may be absent;
// numbers and flags default to 0 and false, as unset scalars read back.

// The attributes shared by `Secrets` and `FolderSecrets`.
struct SecretAttributes {
  std::int64_t secretId = 0;
  std::optional<std::string> secret_name{};
  std::int64_t secret_type_id = 0;
  std::optional<std::string> secretData{};
  bool is_shared = false;
  bool is_shared_to_users = false;
  std::optional<std::string> classification{};
  std::optional<std::string> secureNote{};
  std::optional<std::string> secret_description{};
  std::optional<std::string> secret_logo{};
  bool is_favorite = false;
  std::optional<std::string> custom_column{};
  std::optional<std::string> secret_url{};
  // JSON text {"urls":[...]}; URL search and domain matching are substring tests on it.
  std::optional<std::string> secret_urls{};
  std::optional<std::string> tags{};
  // A stored number outside the 16-bit range does not wrap when read back: `assign` leaves the
  // member at 0.
  std::int16_t sharing_level = 0;
  std::int64_t policyId = 0;
  std::int64_t owner_id = 0;
  std::optional<std::string> sharing_direction{};
  bool autologin = false;
  bool autosubmit = false;
  bool accesss_ctrl_configured = false;  // sic
  std::int16_t request_status = 0;
  bool display_acc_ctrl_icon = false;
  std::int64_t access_request_id = 0;
  std::optional<std::string> files{};
  std::int64_t creation_time = 0;

  // The defaulted comparison checks every member, so an absent text and an empty text compare
  // unequal.
  friend bool operator==(const SecretAttributes&, const SecretAttributes&) = default;
};

// A secret of the user's vault.
struct Secrets : SecretAttributes {
  // The derived type adds no members. It exists so that `RecordTraits` can give it its own entity
  // while reusing `secretFields`.
  friend bool operator==(const Secrets&, const Secrets&) = default;
};

// A secret of the folder the popup is showing.
struct FolderSecrets : SecretAttributes {
  friend bool operator==(const FolderSecrets&, const FolderSecrets&) = default;
};

struct Folders {
  std::int64_t id = 0;
  std::optional<std::string> name{};
  std::optional<std::string> path{};
  std::int64_t parent_id = 0;
  std::optional<std::string> chamber_description{};
  bool isShared = false;
  bool notSharable = false;
  std::int16_t secrets_count = 0;
  std::optional<std::string> sharing_type{};
  std::int16_t sharingLevel = 0;
  std::int64_t user_id = 0;

  friend bool operator==(const Folders&, const Folders&) = default;
};

// Unlike the other types' ids, this id is optional text, so a type can be stored without one.
struct SecretTypes {
  // The type's number as text; secrets refer to it by `secret_type_id`.
  std::optional<std::string> id{};
  std::optional<std::string> name{};
  bool status = false;
  // The field list as the server sent it (an array of objects).
  std::optional<util::Json> fields{};

  friend bool operator==(const SecretTypes&, const SecretTypes&) = default;
};

struct PasswordPolicies {
  std::int64_t id = 0;
  std::optional<std::string> name{};
  bool isDefault = false;
  std::int16_t minLength = 0;
  std::int16_t maxLength = 0;
  std::int16_t noOfSpecialChars = 0;
  bool beginWithLetter = false;
  bool reqMixedCase = false;
  bool reqNumerals = false;
  bool reqSpecialChars = false;
  std::optional<std::string> notRequiredChars{};

  friend bool operator==(const PasswordPolicies&, const PasswordPolicies&) = default;
};

struct NeverSaveUrls {
  std::int64_t id = 0;
  std::optional<std::string> url{};

  friend bool operator==(const NeverSaveUrls&, const NeverSaveUrls&) = default;
};

struct Settings {
  std::optional<std::string> name{};
  std::optional<std::string> value{};

  friend bool operator==(const Settings&, const Settings&) = default;
};

// One attribute of a record type: its name, the member holding it, and whether it has a folded
// shadow column.
template <class Owner, class Member>
struct Field {
  std::string_view name;
  Member Owner::*member;
  Folding folding = Folding::none;
};

// Owner and Member are deduced from the member pointer: &S::secretId gives Field<SecretAttributes,
// std::int64_t>.
template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view name, Member Owner::*member,
                                     Folding folding = Folding::none) {
  return {name, member, folding};
}

// Owner is the shared base, so the same member pointers work on both derived types. The shadowed
// attributes are secret_name, secret_description, secret_urls and tags.
constexpr auto secretFields() {
  using S = SecretAttributes;
  constexpr Folding folded = Folding::shadowed;
  // The tuple order is the column order that every Row follows, so reordering entries moves values
  // between columns in any row built under the old order.
  return std::tuple{
      field("secretId", &S::secretId),
      field("secret_name", &S::secret_name, folded),
      field("secret_type_id", &S::secret_type_id),
      field("secretData", &S::secretData),
      field("is_shared", &S::is_shared),
      field("is_shared_to_users", &S::is_shared_to_users),
      field("classification", &S::classification),
      field("secureNote", &S::secureNote),
      field("secret_description", &S::secret_description, folded),
      field("secret_logo", &S::secret_logo),
      field("is_favorite", &S::is_favorite),
      field("custom_column", &S::custom_column),
      field("secret_url", &S::secret_url),
      field("secret_urls", &S::secret_urls, folded),
      field("tags", &S::tags, folded),
      field("sharing_level", &S::sharing_level),
      field("policyId", &S::policyId),
      field("owner_id", &S::owner_id),
      field("sharing_direction", &S::sharing_direction),
      field("autologin", &S::autologin),
      field("autosubmit", &S::autosubmit),
      field("accesss_ctrl_configured", &S::accesss_ctrl_configured),
      field("request_status", &S::request_status),
      field("display_acc_ctrl_icon", &S::display_acc_ctrl_icon),
      field("access_request_id", &S::access_request_id),
      field("files", &S::files),
      field("creation_time", &S::creation_time),
  };
}

// Ties a record type to its entity and lists its attributes in column order.
template <class Record>
struct RecordTraits;

// Each specialization supplies the entity and the field list that the generic functions below
// read.
template <>
struct RecordTraits<Secrets> {
  static constexpr Entity kEntity = Entity::Secrets;
  static constexpr auto fields() { return secretFields(); }
};

template <>
struct RecordTraits<FolderSecrets> {
  static constexpr Entity kEntity = Entity::FolderSecrets;
  static constexpr auto fields() { return secretFields(); }
};

template <>
struct RecordTraits<Folders> {
  static constexpr Entity kEntity = Entity::Folders;
  // Only `name` has a folded shadow here, and it is the column that the case-insensitive folder
  // search compares.
  static constexpr auto fields() {
    using F = Folders;
    return std::tuple{
        field("id", &F::id),
        field("name", &F::name, Folding::shadowed),
        field("path", &F::path),
        field("parent_id", &F::parent_id),
        field("chamber_description", &F::chamber_description),
        field("isShared", &F::isShared),
        field("notSharable", &F::notSharable),
        field("secrets_count", &F::secrets_count),
        field("sharing_type", &F::sharing_type),
        field("sharingLevel", &F::sharingLevel),
        field("user_id", &F::user_id),
    };
  }
};

template <>
struct RecordTraits<SecretTypes> {
  static constexpr Entity kEntity = Entity::SecretTypes;
  static constexpr auto fields() {
    using T = SecretTypes;
    return std::tuple{
        field("id", &T::id),
        field("name", &T::name, Folding::shadowed),
        field("status", &T::status),
        field("fields", &T::fields),
    };
  }
};

template <>
struct RecordTraits<PasswordPolicies> {
  static constexpr Entity kEntity = Entity::PasswordPolicies;
  static constexpr auto fields() {
    using P = PasswordPolicies;
    // No attribute of this entity has a folded shadow.
    return std::tuple{
        field("id", &P::id),
        field("name", &P::name),
        field("isDefault", &P::isDefault),
        field("minLength", &P::minLength),
        field("maxLength", &P::maxLength),
        field("noOfSpecialChars", &P::noOfSpecialChars),
        field("beginWithLetter", &P::beginWithLetter),
        field("reqMixedCase", &P::reqMixedCase),
        field("reqNumerals", &P::reqNumerals),
        field("reqSpecialChars", &P::reqSpecialChars),
        field("notRequiredChars", &P::notRequiredChars),
    };
  }
};

template <>
struct RecordTraits<NeverSaveUrls> {
  static constexpr Entity kEntity = Entity::NeverSaveUrls;
  static constexpr auto fields() {
    return std::tuple{
        field("id", &NeverSaveUrls::id),
        field("url", &NeverSaveUrls::url),
    };
  }
};

template <>
struct RecordTraits<Settings> {
  static constexpr Entity kEntity = Entity::Settings;
  static constexpr auto fields() {
    // `name` is folded, so case-insensitive tests on setting names read the shadow column.
    return std::tuple{
        field("name", &Settings::name, Folding::shadowed),
        field("value", &Settings::value),
    };
  }
};

namespace detail {

// Maps a member's declared type to its attribute kind. Any other member type trips the
// static_assert at compile time.
template <class Member>
constexpr AttributeType attributeTypeOf() {
  if constexpr (std::is_same_v<Member, std::int64_t>) {
    return AttributeType::int64;
  } else if constexpr (std::is_same_v<Member, std::int16_t>) {
    return AttributeType::int16;
  } else if constexpr (std::is_same_v<Member, bool>) {
    return AttributeType::boolean;
  } else if constexpr (std::is_same_v<Member, std::optional<std::string>>) {
    return AttributeType::string;
  } else {
    static_assert(std::is_same_v<Member, std::optional<util::Json>>, "unsupported attribute type");
    return AttributeType::json;
  }
}

inline Value toValue(std::int64_t v) {
  return v;
}
inline Value toValue(std::int16_t v) {
  // Both integer widths are stored as the one 64-bit kind, which is why `assign` for int16 reads
  // an int64 and checks the range.
  return std::int64_t{v};
}
inline Value toValue(bool v) {
  return v;
}
inline Value toValue(const std::optional<std::string>& v) {
  // An absent optional becomes a default Value, not an empty string.
  return v ? Value(*v) : Value();
}
inline Value toValue(const std::optional<util::Json>& v) {
  return v ? Value(JsonValue{*v}) : Value();
}

// Rows read from the store always hold the attribute's own kind; anything else leaves the
// member at its default.
inline void assign(std::int64_t& out, Value&& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    out = *i;
  }
}
inline void assign(std::int16_t& out, Value&& v) {
  // 40000 is out of range and leaves the member at 0 instead of being truncated.
  if (const auto* i = std::get_if<std::int64_t>(&v); i && *i >= INT16_MIN && *i <= INT16_MAX) {
    out = static_cast<std::int16_t>(*i);
  }
}
inline void assign(bool& out, Value&& v) {
  // Only a bool alternative is read; an int64 1 leaves the flag false.
  if (const auto* b = std::get_if<bool>(&v)) {
    out = *b;
  }
}
inline void assign(std::optional<std::string>& out, Value&& v) {
  // Anything but a string, including a default Value, leaves the optional empty.
  if (auto* s = std::get_if<std::string>(&v)) {
    out = std::move(*s);
  }
}
inline void assign(std::optional<util::Json>& out, Value&& v) {
  if (auto* j = std::get_if<JsonValue>(&v)) {
    out = std::move(j->json);
  }
}

}  // namespace detail

// The attributes of `Record`, in column order.
template <class Record>
std::vector<Attribute> attributesOf() {
  // The comma fold pushes one Attribute per field in tuple order. decltype of record.*member is a
  // reference, so remove_cvref recovers the member type that attributeTypeOf matches.
  std::vector<Attribute> attributes;
  std::apply(
      [&](const auto&... f) {
        (attributes.push_back(
             Attribute{std::string(f.name),
                       detail::attributeTypeOf<
                           std::remove_cvref_t<decltype(std::declval<Record&>().*(f.member))>>(),
                       f.folding}),
         ...);
      },
      RecordTraits<Record>::fields());
  return attributes;
}

template <class Record>
Row rowFromRecord(const Record& record) {
  Row row;
  // A comma fold evaluates left to right, so values are pushed in field order.
  std::apply([&](const auto&... f) { (row.push_back(detail::toValue(record.*(f.member))), ...); },
             RecordTraits<Record>::fields());
  return row;
}

template <class Record>
Record recordFromRow(Row&& row) {
  // The field count is taken from the tuple type at compile time.
  constexpr std::size_t kCount = std::tuple_size_v<decltype(RecordTraits<Record>::fields())>;
  // Precondition: the row has exactly one value per field, in field order.
  KEYRONA_CHECK(row.size() == kCount);
  Record record;
  // The comma fold sequences each i++, so field k reads row[k].
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) { (detail::assign(record.*(f.member), std::move(row[i++])), ...); },
      RecordTraits<Record>::fields());
  return record;
}

}  // namespace store
