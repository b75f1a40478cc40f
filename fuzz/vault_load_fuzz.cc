// The vault load's OPEN_VAULT reply, read with simdjson and written into a real store.
#include <cstddef>
#include <cstdint>
#include <string>

#include "extension/vault/vault_store_writer.h"
#include "store/kv_db.h"
#include "support/null_log.h"
#include "support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One store for the run, as a host loads the vault again and again into the same file.
  static testing_support::TempDir dir;
  static testing_support::NullLog log;
  static store::KvDB db(dir.path(), log);
  extension::VaultStoreWriter writer(db, log);
  writer.storeOpenVaultReply(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
