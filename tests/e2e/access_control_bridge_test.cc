// A secret's details and the access-control story through the real keyrona-extension, after a
// sync of keyrona-devserver's seeded vault: a plain secret from the store, an access-controlled
// one from the server, then a request (approved at once), a check-out and a check-in.

#include <gtest/gtest.h>

#include "console/bridge_client.h"
#include "console/frame_text.h"
#include "support/extension_over_bridge.h"
#include "util/base64.h"

namespace {

using namespace std::chrono_literals;
using console::BridgeClient;

constexpr auto kWait = 20s;

// The payload of a dispatch; an empty object when it has none.
util::Json payloadOf(const std::optional<util::Json>& dispatch) {
  if (!dispatch || !dispatch->contains("userInfo")) {
    return util::Json::object();
  }
  return (*dispatch)["userInfo"];
}

// The decoded field values in a seeded secret's data (Base64 of their JSON).
util::Json fieldValues(const util::Json& details) {
  const auto text = util::base64Decode(details.value("secretData", ""));
  return text ? util::Json::parse(*text, nullptr, false) : util::Json();
}

class AccessControlBridgeTest : public testing_support::ExtensionOverBridge {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer({"--auto-approve-access"})); }
};

TEST_F(AccessControlBridgeTest, requestApproveCheckOutAndCheckInAnAccessControlledSecret) {
  signIn();
  ASSERT_FALSE(HasFatalFailure());
  auto host = startHost();
  ASSERT_TRUE(host);
  host->sendPageMessage("setMasterKey", util::Json{{"masterKey", "mk"}, {"orgKey", "ok"}});
  host->sendPageMessage("sync", std::nullopt);
  ASSERT_TRUE(host->waitForDispatch("populateSecrets", kWait).has_value());

  // A plain secret: from the store, its type as text.
  host->sendPageMessage("getSecret", util::Json{{"id", "2001"}});
  const util::Json github = payloadOf(host->waitForDispatch("showSecret", kWait));
  EXPECT_EQ(github.value("secretname", ""), "GitHub");
  EXPECT_EQ(github["secrettypeid"], "1");
  EXPECT_EQ(fieldValues(github).value("username", ""), "halden-ops");
  EXPECT_TRUE(github.contains("policies"));

  // An access-controlled secret: from the server, its type as a number, no data yet.
  host->sendPageMessage("editSecret", util::Json{{"id", "2004"}});
  const util::Json locked = payloadOf(host->waitForDispatch("showEditSecret", kWait));
  EXPECT_EQ(locked.value("secretname", ""), "Production database root");
  EXPECT_EQ(locked["secrettypeid"], 8);
  EXPECT_FALSE(locked.contains("secretData"));

  // The request, approved by the server at once (--auto-approve-access).
  host->sendPageMessage("requestSecretAccess",
                        util::Json{{"id", "2004"}, {"data", {{"reason", "schema migration"}}}});
  const util::Json pending = payloadOf(host->waitForDispatch("showAccessControlPending", kWait));
  const std::string request_id = pending.value("accessrequestid", "");
  ASSERT_FALSE(request_id.empty()) << pending;
  host->sendPageMessage("getRequestDetails", util::Json{{"id", request_id}});
  const util::Json request = payloadOf(host->waitForDispatch("showAccessRequestDetails", kWait));
  EXPECT_EQ(request.value("status", ""), "Approved");
  EXPECT_EQ(request["requestdata"], (util::Json{{"reason", "schema migration"}}));

  // The check-out shows the server's data for the stored secret.
  host->sendPageMessage("checkOutSecret",
                        util::Json{{"requestId", request_id}, {"secretId", "2004"}});
  const util::Json checked_out = payloadOf(host->waitForDispatch("showSecret", kWait));
  EXPECT_EQ(checked_out["accesss_ctrl_configured"], true);
  EXPECT_EQ(checked_out.value("secretid", ""), "2004");
  EXPECT_EQ(fieldValues(checked_out).value("host", ""), "pg-primary.internal.halden.example");
  EXPECT_EQ(checked_out["requeststatus"], 3);

  // The popup asks for the same secret while it is checked out: the server now sends its data.
  host->sendPopupCommand("getSecret", util::Json{{"id", "2004"}});
  const auto shown = host->waitFor(
      [](const util::Json& m) {
        const auto popup_call = console::parsePopupScript(m.value("script", ""));
        return m.value("type", "") == "popup.evaluate" && popup_call &&
               popup_call->name == "showSecret";
      },
      kWait);
  ASSERT_TRUE(shown.has_value());
  const auto call = console::parsePopupScript(shown->value("script", ""));
  ASSERT_TRUE(call && call->json_text);
  EXPECT_EQ(fieldValues(util::Json::parse(*call->json_text)).value("port", ""), "5432");

  host->sendPageMessage("checkInSecret", util::Json{{"requestId", request_id}});
  const util::Json checked_in = payloadOf(host->waitForDispatch("hideSecretDetails", kWait));
  EXPECT_EQ(checked_in["requeststatus"], 0);

  // Checked in, the server keeps the data to itself again.
  host->sendPageMessage("getSecret", util::Json{{"id", "2004"}});
  EXPECT_FALSE(payloadOf(host->waitForDispatch("showSecret", kWait)).contains("secretData"));
  EXPECT_EQ(host->closeAndWait(), 0);
}

}  // namespace
