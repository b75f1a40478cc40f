#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/log.h"

namespace extension {

// How a request to the password server is named in the log: its method and path, with only the
// OPERATION_NAME of the query; other query values (a passphrase value among them) stay out.
// `url` may be the whole URL or the path alone.
std::string requestName(std::string_view method, std::string_view url);

// Why a reply that came is not a success, as one log line naming `request`: the reply's
// "result" object when it is the server's envelope, else that it is not JSON or not the
// envelope.
std::string failedReplyLine(std::string_view request, std::string_view body);

// Logs failedReplyLine for `body`. A request without a reply was logged where it failed
// (ApiClient), so nothing is logged for it here.
void logFailedReply(platform::Log& log, std::string_view request,
                    const std::optional<std::string>& body);

}  // namespace extension
