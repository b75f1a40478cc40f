/*
 * Tests the access-request state machine directly and through a seeded Vault. The first two tests
 * check nextRequestStatus against an independent list of the allowed moves, over every pairing of
 * the seven states and six actions, and check each refusal's text. The last two make requests on
 * secret 2004 and follow what the vault load shows on that secret as requests are approved,
 * checked out or rejected.
 */
#include "devserver/access_requests.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "devserver/test_server.h"
#include "devserver/vault.h"

namespace devserver::testing {
namespace {

using Action = RequestAction;

constexpr Action kActions[] = {Action::request,   Action::approve,  Action::reject,
                               Action::check_out, Action::check_in, Action::cancel};
constexpr int kStates[] = {kNoRequest, kRequestPending,   kRequestApproved, kCheckedOut,
                           kCheckedIn, kRequestCancelled, kRequestRejected};

struct Allowed {
  int from;
  Action action;
  int to;
};

// Kept apart from kTransitions, so that changing the server's table without changing this list
// makes the test fail.
constexpr Allowed kAllowed[] = {
    {kNoRequest, Action::request, kRequestPending},
    {kRequestPending, Action::approve, kRequestApproved},
    {kRequestPending, Action::reject, kRequestRejected},
    {kRequestPending, Action::cancel, kRequestCancelled},
    {kRequestApproved, Action::cancel, kRequestCancelled},
    {kRequestApproved, Action::check_out, kCheckedOut},
    {kCheckedOut, Action::check_out, kCheckedOut},
    {kCheckedOut, Action::check_in, kCheckedIn},
};

TEST(AccessRequestTransitions, onlyTheListedMovesAreAllowed) {
  std::set<std::pair<int, Action>> allowed;
  for (const auto& move : kAllowed) {
    allowed.insert({move.from, move.action});
    const auto next = nextRequestStatus(move.from, move.action);
    ASSERT_TRUE(next) << move.from << " " << static_cast<int>(move.action);
    EXPECT_EQ(next.value(), move.to) << move.from << " " << static_cast<int>(move.action);
  }
  // Seven states times six actions give 42 pairs: the 8 listed pairs must succeed, and each of the
  // other 34 must be refused with 409.
  for (const int state : kStates) {
    for (const Action action : kActions) {
      if (allowed.count({state, action}) == 0) {
        const auto next = nextRequestStatus(state, action);
        ASSERT_FALSE(next) << state << " " << static_cast<int>(action);
        EXPECT_EQ(next.error().http_status, 409) << state << " " << static_cast<int>(action);
      }
    }
  }
}

TEST(AccessRequestTransitions, refusalsSayWhyInTheReply) {
  struct Refused {
    int from;
    Action action;
    const char* message;
  };
  // Covers both kinds of message, the fixed ones and those ending in the state's text, including
  // 42, an unknown state whose text is "None".
  const Refused cases[] = {
      {kRequestPending, Action::request, "An access request is already open for this secret"},
      {kCheckedOut, Action::request, "An access request is already open for this secret"},
      {kRequestApproved, Action::approve, "The request is not pending"},
      {kCheckedOut, Action::reject, "The request is not pending"},
      {kRequestPending, Action::check_out, "The request is Pending"},
      {kRequestCancelled, Action::check_out, "The request is Cancelled"},
      {kCheckedIn, Action::check_out, "The request is Checked in"},
      {kRequestApproved, Action::check_in, "The secret is not checked out"},
      {kCheckedOut, Action::cancel, "The request is Checked out"},
      {kRequestRejected, Action::cancel, "The request is Rejected"},
      {42, Action::cancel, "The request is None"},
  };
  for (const auto& refused : cases) {
    const auto next = nextRequestStatus(refused.from, refused.action);
    ASSERT_FALSE(next) << refused.message;
    EXPECT_EQ(next.error().message, refused.message);
  }
}

// The state of secret 2004 (access-controlled, no request in the seed) as the vault load shows
// it: the request status and the request's identifier.
std::pair<int, int64_t> shownOn2004(const Vault& vault) {
  const auto load = vault.openVault(std::nullopt, -1);
  for (const auto& secret : load->secrets) {
    if (secret->id == 2004) {
      return {secret->request_status, secret->access_request_id};
    }
  }
  // {-1, -1} when 2004 is missing from the load, which no expected pair equals.
  return {-1, -1};
}

TEST(AccessRequestTransitions, aNewRequestIsPendingOrApprovedAtOnce) {
  for (const auto mode : {Vault::AutoApprove::no, Vault::AutoApprove::yes}) {
    const bool automatic = mode == Vault::AutoApprove::yes;
    Vault vault(seedVault(), mode);
    const auto made = vault.requestAccess("2004", util::Json::object());
    ASSERT_TRUE(made);
    const std::string id = (*made)["accessrequestid"];
    const int expected = automatic ? kRequestApproved : kRequestPending;
    EXPECT_EQ((*made)["requeststatus"], expected);
    EXPECT_EQ((*made)["status"], automatic ? "Approved" : "Pending");
    // The reply's identifier is a decimal string, converted here to compare with the number the
    // secret shows.
    EXPECT_EQ(shownOn2004(vault), std::make_pair(expected, int64_t{std::stoll(id)}));
    // With auto-approval the request is Approved, so check-out works and a later decision is
    // refused as not pending. Without it, check-out is refused while the request is Pending, and
    // the approval then succeeds.
    EXPECT_EQ(vault.checkOut(id).ok(), automatic);
    EXPECT_EQ(vault.decideRequest(id, true).ok(), !automatic);
  }
}

TEST(AccessRequestTransitions, aRejectedRequestLeavesTheSecretFreeForANewOne) {
  Vault vault(seedVault());
  const std::string first = (*vault.requestAccess("2004", util::Json::object()))["accessrequestid"];
  ASSERT_TRUE(vault.decideRequest(first, false));
  // int{kNoRequest} gives the pair the same types as the std::pair<int, int64_t> that shownOn2004
  // returns; a rejection is final, so the secret falls back to no request and identifier 0.
  EXPECT_EQ(shownOn2004(vault), std::make_pair(int{kNoRequest}, int64_t{0}));
  EXPECT_EQ((*vault.requestDetails(first))["status"], "Rejected");
  // Rejected has no cancel move, so the refusal names the state.
  EXPECT_EQ(vault.cancelRequest(first).error().message, "The request is Rejected");

  const auto second = vault.requestAccess("2004", util::Json::object());
  ASSERT_TRUE(second);
  // The new request takes the next identifier instead of reusing the rejected one.
  EXPECT_NE((*second)["accessrequestid"], first);
  EXPECT_EQ(shownOn2004(vault).first, kRequestPending);
}

}  // namespace
}  // namespace devserver::testing
