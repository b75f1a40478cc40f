/*
 * Formats the arguments that RecordingOperations writes into its call lines, and splits its call
 * log. operations() drops the activity-hook lines and activityCount() counts them.
 * recordingRouterTargets plugs the one recorder into every subsystem slot of the router's targets,
 * leaving session, page loads and log to the test.
 */
#include "support/recording_operations.h"

#include <algorithm>

namespace testing_support {
namespace {

// Must equal the name that restartInactivityTimer records, or operations() and activityCount()
// would not match those lines.
constexpr std::string_view kActivity = "restartInactivityTimer";

// "-" marks an absent field, so each field keeps one token and the fields stay in fixed order.
std::string optionalText(const std::optional<std::string>& value) {
  return value ? *value : "-";
}

}  // namespace

// Keeps order, so tests compare the sequence of real calls regardless of how many activity lines
// came between.
std::vector<std::string> RecordingOperations::operations() const {
  std::vector<std::string> result;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
               [](const std::string& call) { return call != kActivity; });
  return result;
}

int RecordingOperations::activityCount() const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), std::string(kActivity)));
}

// "page:" plus the page id when the request came from a page, for example "page:p1"; otherwise
// "popup".
std::string RecordingOperations::who(const Requester& requester) {
  return requester.page() ? "page:" + requester.page()->id() : "popup";
}

// Compact JSON of the payload, or "none" when it holds nothing.
std::string RecordingOperations::text(const Payload& payload) {
  return payload ? util::dumpCompact(*payload) : "none";
}

// Offset 0, search "ab" and no filter give "0 ab -".
std::string RecordingOperations::text(const PageQuery& query) {
  return (query.offset ? std::to_string(*query.offset) : "-") + " " + optionalText(query.search) +
         " " + optionalText(query.filter);
}

std::string RecordingOperations::text(const FrameQuery& query) {
  return optionalText(query.domain) + " " + optionalText(query.search) + " " +
         optionalText(query.frameurl);
}

// These fields are plain strings, not optional, so an empty one leaves two spaces in a row instead
// of "-".
std::string RecordingOperations::text(const MenuQuery& query) {
  return query.domain + " " + query.parent_domain + " " + query.url + " " + text(query.pointer);
}

std::string RecordingOperations::text(const SubMenuQuery& query) {
  return util::dumpCompact(query.secret) + " " + query.account_type + " " + optionalText(query.url);
}

extension::RouterTargets recordingRouterTargets(RecordingOperations& ops,
                                                extension::SessionState& session,
                                                extension::PageLoads& page_loads,
                                                platform::Log& log) {
  // Designated initialisers must follow the field order of RouterTargets; every subsystem slot
  // refers to the same recorder.
  return {.session = session,
          .page_loads = page_loads,
          .lock = ops,
          .unlock = ops,
          .keys = ops,
          .loader = ops,
          .popup = ops,
          .settings = ops,
          .listing = ops,
          .reference = ops,
          .details = ops,
          .editing = ops,
          .favourites = ops,
          .access = ops,
          .sharing = ops,
          .never_save = ops,
          .prompts = ops,
          .menu = ops,
          .playback = ops,
          .log = log};
}

}  // namespace testing_support
