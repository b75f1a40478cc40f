#include "synthetic_server_replies.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "devserver/envelope.h"
#include "devserver/json_writer.h"
#include "devserver/secret_json.h"
#include "devserver/seed_data.h"
#include "devserver/synthetic_vault.h"
#include "devserver/vault.h"
#include "util/json.h"

namespace bench {

SyntheticServerReplies syntheticServerReplies(std::size_t count) {
  std::error_code ignored;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
  auto seed = devserver::loadSeedFile(devserver::defaultSeedPath(self));
  if (!seed.ok()) {
    std::fprintf(stderr, "cannot read the seed vault: %s\n", seed.error().message.c_str());
    std::exit(2);
  }
  const devserver::Vault vault(devserver::syntheticVault(std::move(seed.value()), count, 1));
  auto load = vault.openVault(std::nullopt, -1).value();

  SyntheticServerReplies replies;
  std::string& out = replies.open_vault;
  out = devserver::successEnvelopeHead("OPEN_VAULT", devserver::EnvelopeForm::lower);
  out += "{\"USERCONFIG\":" + util::dumpCompact(load.user_config);
  out += ",\"SECRETTYPECOLUMNS\":" + util::dumpCompact(load.secret_types);
  out += ",\"NEVER_SAVE_URL\":" + util::dumpCompact(load.never_save_urls) + ",\"SECRETS\":[";
  for (std::size_t i = 0; i < load.secrets.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    devserver::JsonWriter writer(out);
    devserver::writeVaultEntry(writer, *load.secrets[i], load.me);
  }
  out += "]}";
  out += devserver::kEnvelopeTail;
  replies.chambers = util::dumpCompact(devserver::successEnvelope(
      "chambers", devserver::EnvelopeForm::list, vault.chambers({0, -1})));
  replies.policies = util::dumpCompact(devserver::successEnvelope(
      "GET_PASSWORD_POLICIES", devserver::EnvelopeForm::lower, vault.passwordPolicies()));
  return replies;
}

}  // namespace bench
