/*
 * Builds, once per program, the table schema of each entity from the attributes of its record
 * type, and looks a schema up by entity. The schemas sit in a static array indexed by the entity's
 * enum value, so the array order must follow the enum, and schemaOf checks that on every lookup.
 */
#include "store/entity.h"

#include <array>
#include <utility>

#include "store/records.h"
#include "util/check.h"

namespace store {

EntitySchema::EntitySchema(Entity entity, std::string name, std::vector<Attribute> attributes)
    : entity_(entity), name_(std::move(name)), attributes_(std::move(attributes)) {}

// A linear scan in attribute order. With duplicate names the first position wins, and an empty
// schema answers nothing.
std::optional<std::size_t> EntitySchema::indexOf(std::string_view name) const {
  for (std::size_t i = 0; i < attributes_.size(); ++i) {
    if (attributes_[i].name == name) {
      return i;
    }
  }
  return std::nullopt;
}

namespace {

constexpr std::array kEntities = {
    Entity::Secrets,          Entity::FolderSecrets, Entity::Folders,  Entity::SecretTypes,
    Entity::PasswordPolicies, Entity::NeverSaveUrls, Entity::Settings,
};

template <class Record>
EntitySchema schemaFor(std::string name) {
  return EntitySchema(RecordTraits<Record>::kEntity, std::move(name), attributesOf<Record>());
}

const std::array<EntitySchema, kEntities.size()>& schemas() {
  // Same order as `Entity`.
  static const std::array<EntitySchema, kEntities.size()> all = {
      schemaFor<Secrets>("Secrets"),
      schemaFor<FolderSecrets>("FolderSecrets"),
      schemaFor<Folders>("Folders"),
      schemaFor<SecretTypes>("SecretTypes"),
      schemaFor<PasswordPolicies>("PasswordPolicies"),
      schemaFor<NeverSaveUrls>("NeverSaveUrls"),
      schemaFor<Settings>("Settings"),
  };
  return all;
}

}  // namespace

const EntitySchema& schemaOf(Entity entity) {
  const auto& all = schemas();
  // E.g. Entity::Folders converts to 2, the third schema built above.
  const auto index = static_cast<std::size_t>(entity);
  KEYRONA_CHECK(index < all.size());
  KEYRONA_CHECK(all[index].entity() == entity);
  return all[index];
}

std::span<const Entity> allEntities() {
  return kEntities;
}

}  // namespace store
