/*
 * Tests ServerLoginPlayback against an in-memory browser, an HTTP client that holds each request
 * until the test answers or fails it, and a table of secret details. Each test drives the public
 * calls in the order a tab would: startLogin or startNewTabLogin, then the held recordings answer,
 * then markReloading, resumeInTab, formPageInTab, advancePlayback or endPlayback. Results are read
 * from three places: the AutoLogin record of a tab, the log lines, and what pages received. sent()
 * empties the dispatch list each time it is called, so each check sees only what happened since
 * the one before.
 */
#include "extension/playback/server_login_playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "extension/api/api_client.h"
#include "support/fake_browser.h"
#include "support/fake_nerova_auth.h"
#include "support/held_http_client.h"
#include "support/recording_log.h"
#include "support/settable_reachability.h"

namespace extension {
namespace {

using util::Json;

// The details the table returns for secret "2011". They travel unchanged as "secretDetails" in
// every fill and playback payload, and their secretUrl host is the one playback frames must match.
const Json kBankDetails = {
    {"secretid", "2011"}, {"secretUrl", "https://www.bank.com/login"}, {"secretData", "c2VjcmV0"}};

// Wraps recordings in the successful GET_RECORDING envelope, so the playback reads `recordings` as
// the answer's "details".
std::string recordingsReply(const Json& recordings) {
  return util::dumpCompact(Json{{"operation",
                                 {{"name", "GET_RECORDING"},
                                  {"result", {{"status", "success"}, {"message", ""}}},
                                  {"details", recordings}}}});
}

// A failed-status answer; the playback must treat it like a site without recordings and fill
// instead.
const std::string kNoRecordingsReply =
    R"({"operation":{"name":"GET_RECORDING","result":{"status":"failed",)"
    R"("message":"No recording found for this site"}}})";

// The cases expect one entry passed over here: "rec-old" is not the default, so "rec-3step" and
// its steps "three steps" are played.
const Json kBankRecordings = {{"rec-old", {{"default", false}, {"steps", "old steps"}}},
                              {"rec-3step", {{"default", true}, {"steps", "three steps"}}}};

// Playback against a browser in memory and recordings answered by the test; the secret details
// come from a table (an unknown secret gets none, as from the store).
class ServerLoginPlaybackTest : public ::testing::Test {
 protected:
  // Tab t1 holds the page p1 and the frame f1, so a fill sent to every page of the tab shows up
  // twice. Window w1 is where new tabs open; the last test clears it.
  ServerLoginPlaybackTest() {
    auth_.token = "token";
    browser_.pages_of_tab["t1"] = {"p1", "f1"};
    browser_.active_window = "w1";
  }

  platform::Page page(const std::string& id, const std::string& tab = "t1") {
    return browser_.page(id, tab);
  }

  // What the pages got since the last call: "page name payload" each.
  std::vector<std::string> sent() {
    // One entry per dispatch: page, message name and, when the dispatch carries a payload, its
    // compact JSON.
    std::vector<std::string> lines;
    for (const auto& d : browser_.dispatches) {
      lines.push_back(d.page + " " + d.name +
                      (d.user_info ? " " + util::dumpCompact(*d.user_info) : ""));
    }
    // Clearing here is what limits the next call to newer dispatches.
    browser_.dispatches.clear();
    return lines;
  }

  // The expected counterpart of a sent() entry, built with the same compact dump so that both
  // sides compare as plain strings.
  static std::string line(const std::string& page, const std::string& name, const Json& payload) {
    return page + " " + name + " " + util::dumpCompact(payload);
  }

  // Counts log lines that equal `text` exactly. Used to count entries passed over and deletions of
  // the playback.
  int linesOf(std::string_view text) const {
    return static_cast<int>(std::count(log_.lines.begin(), log_.lines.end(), text));
  }

  // Starts a playback of the bank's recording in tab t1 from page p1.
  void startBankPlayback() {
    // A submit of "true" makes the playback ask for recordings. The held request is answered with
    // the bank's recordings, and the first playback dispatch is discarded so the test starts from
    // empty.
    playback_.startLogin(Json{{"submit", "true"},
                              {"secretid", "2011"},
                              {"actionName", "fillLogin"},
                              {"frameurl", "https://www.bank.com/login"}},
                         page("p1"));
    http_.answerLast(recordingsReply(kBankRecordings));
    sent();
  }

  // A progress report as a page sends it to advancePlayback: step `step_no` of `total_steps`, made
  // in the frame `frameurl`. The tests also expect this same object to be what gets resent and
  // stored.
  static Json step(int step_no, int total_steps, const std::string& frameurl) {
    return Json{{"steps", "three steps"},
                {"step_no", step_no},
                {"total_steps", total_steps},
                {"countdown", 0},
                {"frameurl", frameurl},
                {"secretDetails", kBankDetails},
                {"secretUrl", "https://www.bank.com/login"}};
  }

  testing_support::FakeBrowser browser_;
  testing_support::RecordingLog log_;
  testing_support::FakeNerovaAuth auth_;
  testing_support::HeldHttpClient http_;
  testing_support::SettableReachability reachability_;
  SessionState session_;
  ApiClient api_{{auth_, http_, reachability_, session_, log_}, "https://api.test"};
  AutoLogin auto_login_{log_};
  // Only "2011" is known. Any other id never completes, which matches the fetch_details contract
  // that `done` may never run.
  std::map<std::string, Json> details_ = {{"2011", kBankDetails}};
  std::vector<std::string> prompts_shown_;
  ServerLoginPlayback playback_{
      {.api = api_,
       .auto_login = auto_login_,
       .browser = browser_,
       .fetch_details =
           [this](const std::string& id, ServerLoginPlayback::DetailsCompletion done) {
             // The table answers at once, inside the call, so a fill or a recordings request
             // follows directly from startLogin.
             if (const auto found = details_.find(id); found != details_.end()) {
               done(found->second);
             }
           },
       .show_pending_prompt =
           [this](const platform::Tab& tab) { prompts_shown_.push_back(tab.id()); },
       .log = log_}};
};

// A submit of "false" skips the recordings request. The fill reaches p1 and f1 with the secret's
// details, "submit" and "frameurl".
TEST_F(ServerLoginPlaybackTest, aFillWithoutSubmitNeverAsksForRecordingsAndReachesEveryPage) {
  const Json request = {{"submit", "false"},
                        {"secretid", "2011"},
                        {"actionName", "fillLogin"},
                        {"frameurl", "https://www.bank.com/login"},
                        {"domain", "bank.com"}};
  playback_.startLogin(request, page("p1"));
  EXPECT_TRUE(http_.requests.empty());
  const Json fill = {{"secretDetails", kBankDetails},
                     {"submit", "false"},
                     {"frameurl", "https://www.bank.com/login"}};
  EXPECT_EQ(sent(), (std::vector<std::string>{line("p1", "fillLogin", fill),
                                              line("f1", "fillLogin", fill)}));

  // Missing any one of the three keys ends the flow: nothing is sent and no request goes out.
  for (const auto* missing : {"secretid", "actionName", "frameurl"}) {
    Json incomplete = request;
    incomplete.erase(missing);
    playback_.startLogin(incomplete, page("p1"));
    EXPECT_TRUE(sent().empty()) << missing;
  }
  EXPECT_TRUE(http_.requests.empty());
}

// Each case ends in the same fill: no recordings, an empty recordings object, a failed request,
// and a body that is not JSON.
TEST_F(ServerLoginPlaybackTest, aSiteWithoutARecordingIsFilledAndSubmitted) {
  const struct {
    std::string what;
    std::function<void()> answer;
  } cases[] = {
      {"the server has none", [this] { http_.answerLast(kNoRecordingsReply); }},
      {"an empty answer", [this] { http_.answerLast(recordingsReply(Json::object())); }},
      {"no reply", [this] { http_.failLast(); }},
      {"not JSON", [this] { http_.answerLast("<html>"); }},
  };
  for (const auto& c : cases) {
    playback_.startLogin(Json{{"submit", "true"},
                              {"secretid", "2011"},
                              {"actionName", "fillLogin"},
                              {"frameurl", "https://WWW.Bank.com/login?session=1"}},
                         page("p1"));
    ASSERT_FALSE(http_.requests.empty());
    EXPECT_EQ(http_.requests.back().url,
              "https://api.test/api/json/quickadd?OPERATION_NAME=GET_RECORDING&url=bank.com");
    EXPECT_TRUE(sent().empty()) << c.what;
    c.answer();
    const Json fill = {{"secretDetails", kBankDetails},
                       {"submit", "true"},
                       {"frameurl", "https://WWW.Bank.com/login?session=1"}};
    EXPECT_EQ(sent(), (std::vector<std::string>{line("p1", "fillLogin", fill),
                                                line("f1", "fillLogin", fill)}))
        << c.what;
    // A fill leaves no AutoLogin record in the tab, unlike a playback.
    EXPECT_FALSE(auto_login_.autoLoginDataForTab(browser_.tab("t1"))) << c.what;
  }
}

// Cases give, for each recordings answer, the steps expected to play (or none) and how many
// entries are logged as passed over.
TEST_F(ServerLoginPlaybackTest, theFirstDefaultRecordingPlaysAndEachOnePassedOverIsLogged) {
  const struct {
    std::string what;
    Json recordings;
    std::optional<std::string> steps;
    int passed_over;
  } cases[] = {
      {"the second is the default", kBankRecordings, "three steps", 1},
      {"the first of two defaults",
       {{"a", {{"default", true}, {"steps", "first"}}}, {"b", {{"default", true}, {"steps", "b"}}}},
       "first",
       0},
      {"no default: \"true\" is not true, a default without steps",
       {{"a", {{"default", "true"}, {"steps", "x"}}}, {"b", {{"default", true}}}, {"c", 5}},
       std::nullopt,
       3},
  };
  // The log and AutoLogin are reset so each case counts its own passed-over lines and finds only
  // its own record.
  for (const auto& c : cases) {
    log_.lines.clear();
    auto_login_.forgetAll();
    // A submit of "yes" asks for recordings just as "true" does; only "false" was shown to skip
    // them.
    playback_.startLogin(Json{{"submit", "yes"},
                              {"secretid", "2011"},
                              {"actionName", "fillLogin"},
                              {"frameurl", "https://www.bank.com/login"}},
                         page("p1"));
    http_.answerLast(recordingsReply(c.recordings));
    // The third case passes over all three entries: a "default" that is the string "true", a
    // default with no "steps", and an entry that is not an object.
    EXPECT_EQ(linesOf("Error unwrapping playbackl data"), c.passed_over) << c.what;
    const auto record = auto_login_.autoLoginDataForTab(browser_.tab("t1"));
    if (!c.steps) {
      EXPECT_TRUE(sent().empty()) << c.what;
      EXPECT_FALSE(record) << c.what;
      continue;
    }
    // The first playback dispatch: step_no 0, countdown 0. It goes only to the page that started
    // the login (p1), not f1, and is stored with "reloading" false.
    const Json payload = {
        {"steps", *c.steps}, {"step_no", 0}, {"countdown", 0}, {"secretDetails", kBankDetails}};
    EXPECT_EQ(sent(), (std::vector<std::string>{line("p1", "playback", payload)})) << c.what;
    EXPECT_EQ(record, (Json{{"type", "playback"}, {"recording", payload}, {"reloading", false}}))
        << c.what;
  }
}

// A playback continues across page loads only on its own site, and moves on only when the reported
// step is the next one.
TEST_F(ServerLoginPlaybackTest, aPlaybackResumesAndAdvancesOneStepAtATimeOnItsSiteOnly) {
  startBankPlayback();
  const auto tab = browser_.tab("t1");
  const Json first = {
      {"steps", "three steps"}, {"step_no", 0}, {"countdown", 0}, {"secretDetails", kBankDetails}};

  // The page navigates; the next one on the same site picks the playback up.
  playback_.markReloading(tab);
  // While the tab is marked reloading, autoLoginDataForTab reports no record. resumeInTab still
  // picks the playback up.
  EXPECT_FALSE(auto_login_.autoLoginDataForTab(tab));
  playback_.resumeInTab(tab, page("p2"), Json{{"frameurl", "https://BANK.com/password"}});
  EXPECT_EQ(sent(), (std::vector<std::string>{line("p2", "playback", first)}));
  EXPECT_EQ(prompts_shown_, (std::vector<std::string>{"t1"}));

  // Other sites, a frame without a URL and one that is no URL get nothing.
  for (const Payload& info :
       {Payload(Json{{"frameurl", "https://bawww.nk.com/"}}),
        Payload(Json{{"frameurl", "https://evil.com/?https://www.bank.com"}}),
        Payload(Json{{"frameurl", "bank.com"}}), Payload(Json::object()), Payload()}) {
    playback_.resumeInTab(tab, page("p3"), info);
    EXPECT_TRUE(sent().empty()) << (info ? util::dumpCompact(*info) : "none");
  }

  // Step 1 moves on; the same report again, a skipped step and another site do nothing.
  playback_.advancePlayback(step(1, 3, "https://www.bank.com/password"), page("p2"));
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        line("p2", "playback", step(1, 3, "https://www.bank.com/password"))}));
  // Repeating step 1, jumping to step 3 of 4, or reporting from another host is ignored; the
  // stored step stays step 1.
  playback_.advancePlayback(step(1, 3, "https://www.bank.com/password"), page("p2"));
  playback_.advancePlayback(step(3, 4, "https://www.bank.com/password"), page("p2"));
  playback_.advancePlayback(step(2, 3, "https://bawww.nk.com/"), page("p2"));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(auto_login_.autoLoginDataForTab(tab)->at("recording"),
            step(1, 3, "https://www.bank.com/password"));

  // Across a reload the stored step is resent; then step 2, and the last one ends it.
  playback_.markReloading(tab);
  // After the reload, the stored step 1 is resent rather than step 0.
  playback_.resumeInTab(tab, page("p4"), Json{{"frameurl", "https://www.bank.com/device"}});
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        line("p4", "playback", step(1, 3, "https://www.bank.com/password"))}));
  playback_.advancePlayback(step(2, 3, "https://www.bank.com/device"), page("p4"));
  EXPECT_EQ(sent().size(), 1U);
  // Step 3 of 3 is the last one: nothing is sent, the record is deleted and logged once, and a
  // later page load finds nothing to resume.
  playback_.advancePlayback(step(3, 3, "https://www.bank.com/device"), page("p4"));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(linesOf("playback deleted"), 1);
  playback_.resumeInTab(tab, page("p5"), Json{{"frameurl", "https://www.bank.com/"}});
  EXPECT_TRUE(sent().empty());
}

TEST_F(ServerLoginPlaybackTest, stopEndsAPlaybackAtAnyStep) {
  startBankPlayback();
  const auto tab = browser_.tab("t1");
  // endPlayback removes the record right after step 0; later advances and page loads in the tab do
  // nothing.
  playback_.endPlayback(tab);
  EXPECT_EQ(linesOf("playback deleted"), 1);
  playback_.advancePlayback(step(1, 3, "https://www.bank.com/password"), page("p1"));
  playback_.resumeInTab(tab, page("p2"), Json{{"frameurl", "https://www.bank.com/"}});
  EXPECT_TRUE(sent().empty());
}

TEST_F(ServerLoginPlaybackTest, aNewTabPlaybackWaitsInTheOpenedTab) {
  // A new-tab login opens the secret URL, made active, in the active window w1. The playback
  // record goes to the opened tab, with "submit" false, and t1 stays without one.
  playback_.startNewTabLogin(Json{{"secretid", "2011"},
                                  {"frameurl", "https://www.bank.com/login"},
                                  {"actionName", "fillLogin"},
                                  {"submit", "true"}},
                             Requester::forPage(page("p1")));
  http_.answerLast(recordingsReply(kBankRecordings));
  EXPECT_EQ(browser_.actions,
            (std::vector<std::string>{"openTab w1 https://www.bank.com/login active"}));
  const auto opened = browser_.tab("tab-100");
  const Json payload = {
      {"steps", "three steps"}, {"step_no", 0}, {"countdown", 0}, {"secretDetails", kBankDetails}};
  EXPECT_EQ(
      auto_login_.autoLoginDataForTab(opened),
      (Json{
          {"recording", payload}, {"type", "playback"}, {"reloading", false}, {"submit", false}}));
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(auto_login_.autoLoginDataForTab(browser_.tab("t1")));

  // Nothing reaches a page until the opened tab loads a page on the bank's site.
  playback_.resumeInTab(opened, page("n1", "tab-100"),
                        Json{{"frameurl", "https://www.bank.com/login"}});
  EXPECT_EQ(sent(), (std::vector<std::string>{line("n1", "playback", payload)}));
}

TEST_F(ServerLoginPlaybackTest, aNewTabLoginIsFilledIntoTheFirstPageWithAFormOnly) {
  playback_.startNewTabLogin(Json{{"secretid", "2011"},
                                  {"frameurl", "https://www.bank.com/login"},
                                  {"actionName", "fillLogin"}},
                             Requester::forPage(page("p1")));
  // Without recordings, the opened tab keeps a "login" record with the request's keys in place of
  // a playback.
  http_.answerLast(kNoRecordingsReply);
  const auto opened = browser_.tab("tab-100");
  EXPECT_EQ(auto_login_.autoLoginDataForTab(opened),
            (Json{{"type", "login"},
                  {"secretid", "2011"},
                  {"actionName", "fillLogin"},
                  {"frameurl", "https://www.bank.com/login"}}));

  // A page load is no form: the login waits for "pageWithForm".
  playback_.resumeInTab(opened, page("n1", "tab-100"), Json{{"frameurl", "https://bank.com/"}});
  playback_.formPageInTab(browser_.tab("t1"), page("p1"));
  EXPECT_TRUE(sent().empty());
  playback_.formPageInTab(opened, page("n1", "tab-100"));
  EXPECT_EQ(sent(), (std::vector<std::string>{line("n1", "fillLogin",
                                                   {{"secretDetails", kBankDetails},
                                                    {"submit", "true"},
                                                    {"frameurl", "https://www.bank.com/login"}})}));
  // The fill used up the login, so a second form page in that tab gets nothing.
  playback_.formPageInTab(opened, page("n2", "tab-100"));
  EXPECT_TRUE(sent().empty());
}

TEST_F(ServerLoginPlaybackTest, aNewTabOpensOnlyForAWebAddressInAWindow) {
  // Scripts, local files, addresses with no scheme, an empty URL and a missing payload all end
  // before any recordings request.
  for (const auto* url : {"javascript:alert(1)", "file:///etc/passwd", "bank.com", ""}) {
    playback_.startNewTabLogin(Json{{"secretid", "2011"}, {"frameurl", url}},
                               Requester::forPage(page("p1")));
  }
  playback_.startNewTabLogin(std::nullopt, Requester::forPage(page("p1")));
  EXPECT_TRUE(http_.requests.empty());

  // With no active window, the recordings request still runs but no tab is opened.
  browser_.active_window.reset();
  playback_.startNewTabLogin(Json{{"secretid", "2011"}, {"frameurl", "https://bank.com/"}},
                             Requester::forPage(page("p1")));
  http_.answerLast(kNoRecordingsReply);
  EXPECT_TRUE(browser_.actions.empty());
}

}  // namespace
}  // namespace extension
