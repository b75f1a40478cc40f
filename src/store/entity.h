#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The seven entities of the store "KvModel". Each is one table named like the entity.
enum class Entity {
  Secrets,
  FolderSecrets,
  Folders,
  SecretTypes,
  PasswordPolicies,
  NeverSaveUrls,
  Settings,
};

enum class AttributeType { string, int64, int16, boolean, json };

// A folded attribute has a shadow column holding its case-folded text, written with the value,
// so that case-insensitive matching and ordering read an indexable column instead of folding
// every row at query time.
enum class Folding { none, shadowed };

struct Attribute {
  std::string name;
  AttributeType type;
  Folding folding = Folding::none;

  // The shadow column of a folded attribute.
  std::string foldedColumn() const { return "folded_" + name; }
};

// The table behind an entity: its name and its attributes in record order.
class EntitySchema {
 public:
  EntitySchema(Entity entity, std::string name, std::vector<Attribute> attributes);

  Entity entity() const { return entity_; }
  const std::string& name() const { return name_; }
  std::span<const Attribute> attributes() const { return attributes_; }
  // Position of the attribute called `name` (exact spelling), or nothing.
  std::optional<std::size_t> indexOf(std::string_view name) const;

 private:
  Entity entity_;
  std::string name_;
  std::vector<Attribute> attributes_;
};

// The schema of `entity`; it lives as long as the program.
const EntitySchema& schemaOf(Entity entity);

// Every entity, in a fixed order.
std::span<const Entity> allEntities();

}  // namespace store
