// The reply envelope has two readers: parseEnvelope for the small replies and the vault load's
// own simdjson reader for OPEN_VAULT. One table of envelope texts runs through both, so that
// they cannot come to disagree on what a reply says.

#include <gtest/gtest.h>

#include <string>

#include "extension/api/reply_envelope.h"
#include "extension/vault/vault_store_writer.h"
#include "store/kv_db.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace extension {
namespace {

enum class Reading { success, failure, unreadable };

const struct {
  std::string body;
  Reading expected;
} kEnvelopes[] = {
    // "details" (a dictionary): a success only with "success".
    {R"({"operation":{"result":{"status":"success"},"details":{"a":1}}})", Reading::success},
    {R"({"operation":{"result":{"status":"Success"},"details":{"a":1}}})", Reading::failure},
    {R"({"operation":{"result":{"status":"failed"},"details":{}}})", Reading::failure},
    // "Details" (a dictionary or a list of them): a success only with "Success".
    {R"({"operation":{"result":{"status":"Success"},"Details":{"b":2}}})", Reading::success},
    {R"({"operation":{"result":{"status":"success"},"Details":{"b":2}}})", Reading::failure},
    {R"({"operation":{"result":{"status":"Success"},"Details":[{"c":3},{"c":4}]}})",
     Reading::success},
    {R"({"operation":{"result":{"status":"Success"},"Details":[]}})", Reading::success},
    // "details" wins over "Details".
    {R"({"operation":{"result":{"status":"success"},"Details":{"x":0},"details":{"y":1}}})",
     Reading::success},
    // A result without details either reader knows, a missing or odd-typed status.
    {R"({"operation":{"result":{"status":"failed","message":"no"}}})", Reading::failure},
    {R"({"operation":{"result":{"status":"Success"},"Details":[1,2]}})", Reading::failure},
    {R"({"operation":{"result":{"status":"success"},"details":[{"a":1}]}})", Reading::failure},
    {R"({"operation":{"result":{"status":true},"details":{"a":1}}})", Reading::failure},
    {R"({"operation":{"result":{"status":null},"Details":{"a":1}}})", Reading::failure},
    {R"({"operation":{"result":{}}})", Reading::failure},
    // Not an envelope at all.
    {"", Reading::unreadable},
    {"<html>", Reading::unreadable},
    {"[]", Reading::unreadable},
    {R"({"operation":{}})", Reading::unreadable},
    {R"({"operation":{"result":"success"}})", Reading::unreadable},
    {R"({"operation":[{"result":{}}]})", Reading::unreadable},
};

std::string nameOf(Reading reading) {
  switch (reading) {
    case Reading::success:
      return "success";
    case Reading::failure:
      return "failure";
    case Reading::unreadable:
      return "unreadable";
  }
  return "?";
}

TEST(EnvelopeReadersTest, parseEnvelopeReadsEveryEnvelopeOfTheTable) {
  for (const auto& envelope : kEnvelopes) {
    const auto parsed = parseEnvelope(envelope.body);
    const Reading reading = !parsed           ? Reading::unreadable
                            : parsed->success ? Reading::success
                                              : Reading::failure;
    EXPECT_EQ(nameOf(envelope.expected), nameOf(reading)) << envelope.body;
  }
}

TEST(EnvelopeReadersTest, theVaultLoadReadsEveryEnvelopeOfTheTableAlike) {
  for (const auto& envelope : kEnvelopes) {
    testing_support::TempDir dir;
    testing_support::RecordingLog log;
    store::KvDB db(dir.path(), log);
    VaultStoreWriter writer(db, log);
    Reading reading = Reading::unreadable;
    switch (writer.storeOpenVaultReply(envelope.body)) {
      case VaultStoreWriter::VaultOutcome::stored:
        reading = Reading::success;
        break;
      case VaultStoreWriter::VaultOutcome::failed:
        reading = Reading::failure;
        break;
      case VaultStoreWriter::VaultOutcome::unreadable:
        break;
    }
    EXPECT_EQ(nameOf(envelope.expected), nameOf(reading)) << envelope.body;
  }
}

}  // namespace
}  // namespace extension
